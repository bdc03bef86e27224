#include "tests/support/descriptor_limit.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/system/error_code.hpp>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <system_error>

namespace qm::test {

namespace {

// The undefined-behaviour sanitizer reads an object's vtable through a pipe the first time it checks
// that object's type; with no descriptor left the read fails and it reports a fault that is not there.
// The error categories code reaches once it runs out of descriptors are checked here, while it can.
void checkErrorCategoryTypes() {
    for (const boost::system::error_category* category :
         {&boost::system::system_category(), &boost::system::generic_category()}) {
        const boost::system::error_code code(EMFILE, *category);
        (void)code.message();
        (void)(code == boost::system::errc::too_many_files_open);
        (void)std::error_code(code);
    }
    for (const std::error_category* category : {&std::system_category(), &std::generic_category()}) {
        const std::error_code code(EMFILE, *category);
        (void)code.message();
        (void)(code == std::errc::too_many_files_open);
    }
}

}  // namespace

DescriptorLimit::DescriptorLimit(rlim_t soft) {
    static const bool checked = (checkErrorCategoryTypes(), true);
    (void)checked;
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

rlim_t limitLeaving(std::size_t unused) {
    std::set<int> held;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* item = ::readdir(dir)) {
            if (item->d_name[0] != '.')
                held.insert(std::atoi(item->d_name));
        }
        held.erase(::dirfd(dir));
        ::closedir(dir);
    }
    std::size_t free = 0;
    for (int number = 0;; ++number) {
        if (held.count(number) != 0)
            continue;
        if (free == unused)
            return static_cast<rlim_t>(number);
        ++free;
    }
}

}  // namespace qm::test
