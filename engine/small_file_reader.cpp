/*
 * Reads a regular file whole into a string, throwing std::system_error when a system call fails or
 * the file exceeds the caller's cap. Type and size are checked on the open descriptor, so they
 * describe the very file that is read.
 */
#include "engine/small_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/linux/unique_fd.h"

namespace qm {

namespace {

[[noreturn]] void fail(int error, const boost::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), "Could not read '" + path.string() + "'");
}

}  // namespace

std::string readSmallFile(const boost::filesystem::path& path, std::size_t maxSize) {
    // O_NONBLOCK: a fifo planted at the path must not hang the open.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        fail(errno, path);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        fail(errno, path);
    }
    if (!S_ISREG(status.st_mode)) {
        fail(EINVAL, path);
    }
    if (static_cast<std::uint64_t>(status.st_size) > maxSize) {
        fail(EFBIG, path);
    }
    // The size may change while reading: read to the end, but never beyond the cap.
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t used = 0;
    while (true) {
        // A full buffer does not prove the end: a 10-byte file fills 10 bytes, grows to 256, and
        // only the next read, returning 0, ends the loop. Growing also keeps an empty file from
        // asking for zero bytes.
        if (used == bytes.size()) {
            if (bytes.size() > maxSize) {
                fail(EFBIG, path);
            }
            bytes.resize(std::max<std::size_t>(bytes.size() * 2, 256));
        }
        const ssize_t count = ::read(file.get(), bytes.data() + used, bytes.size() - used);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno, path);
        }
        if (count == 0) {
            break;
        }
        used += static_cast<std::size_t>(count);
    }
    // Doubling can overshoot the cap: with a cap of 300, 200 bytes grow to 400, so a file now 350
    // long ends here.
    if (used > maxSize) {
        fail(EFBIG, path);
    }
    bytes.resize(used);
    return bytes;
}

}  // namespace qm
