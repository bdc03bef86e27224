#include "platform/linux/posix/read_descriptor.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qm {

int readDescriptor(int fd, std::size_t maxBytes, std::string& bytes) {
    bytes.clear();
    return appendDescriptor(fd, maxBytes, bytes);
}

int appendDescriptor(int fd, std::size_t maxBytes, std::string& bytes) {
    constexpr std::size_t kChunk = 64 * 1024;
    const std::size_t start = bytes.size();
    for (;;) {
        const std::size_t used = bytes.size();
        // One byte past the cap is asked for, to tell "exactly maxBytes" from "more than that".
        std::size_t want = std::min(kChunk, maxBytes - (used - start) + 1);
        // The read that finds the end asks only for what still fits: a buffer reserved for the whole
        // file is not regrown (and copied) to look for more.
        if (const std::size_t room = bytes.capacity() - used; room > 0)
            want = std::min(want, room);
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
        if (bytes.size() - start > maxBytes) {
            bytes.resize(start + maxBytes);
            return EFBIG;
        }
    }
}

}  // namespace qm
