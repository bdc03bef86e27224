#include "platform/linux/posix/read_descriptor.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qm {

int readDescriptor(int fd, std::size_t maxBytes, std::string& bytes) {
    constexpr std::size_t kChunk = 64 * 1024;
    bytes.clear();
    for (;;) {
        // One byte past the cap is asked for, to tell "exactly maxBytes" from "more than that".
        const std::size_t want = std::min(kChunk, maxBytes - bytes.size() + 1);
        const std::size_t used = bytes.size();
        bytes.resize(used + want);
        const ssize_t got = ::read(fd, bytes.data() + used, want);
        if (got < 0) {
            const int error = errno;
            bytes.resize(used);
            if (error == EINTR)
                continue;
            return error;
        }
        bytes.resize(used + static_cast<std::size_t>(got));
        if (got == 0)
            return 0;
        if (bytes.size() > maxBytes) {
            bytes.resize(maxBytes);
            return EFBIG;
        }
    }
}

}  // namespace qm
