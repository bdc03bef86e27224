#include "platform/linux/posix/small_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/linux/posix/read_descriptor.h"
#include "platform/linux/posix/unique_fd.h"

namespace qm {

namespace {

[[noreturn]] void fail(int error, const boost::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), "Could not read '" + path.string() + "'");
}

}  // namespace

std::string readSmallFile(const boost::filesystem::path& path, std::size_t maxSize, struct stat* status) {
    // O_NONBLOCK: a fifo planted at the path must not hang the open.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        fail(errno, path);
    }
    struct stat own {};
    struct stat& info = status != nullptr ? *status : own;
    if (::fstat(file.get(), &info) != 0) {
        fail(errno, path);
    }
    if (!S_ISREG(info.st_mode)) {
        fail(EINVAL, path);
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxSize) {
        fail(EFBIG, path);
    }
    // The size may change while reading: read to the end, but never beyond the cap.
    std::string bytes;
    if (const int error = readDescriptor(file.get(), maxSize, bytes); error != 0) {
        fail(error, path);
    }
    return bytes;
}

}  // namespace qm
