#include "tests/support/descriptor_limit.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace qm::test {

DescriptorLimit::DescriptorLimit(rlim_t soft) {
    read_ = ::getrlimit(RLIMIT_NOFILE, &saved_) == 0;
    if (!read_)
        return;
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min(soft, saved_.rlim_cur);
    ok_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
}

DescriptorLimit::~DescriptorLimit() {
    if (read_ && ::setrlimit(RLIMIT_NOFILE, &saved_) != 0)
        ADD_FAILURE() << "Could not restore the open-file limit";
}

std::size_t openDescriptors() {
    std::size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* item = ::readdir(dir))
            count += item->d_name[0] != '.';
        ::closedir(dir);
    }
    return count - 1;
}

}  // namespace qm::test
