#include "sdk/src/common/util/atomic_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>

#include "platform/linux/posix/read_descriptor.h"
#include "platform/linux/posix/unique_fd.h"

namespace qm {

namespace {

// Random names tried for the new file before giving up.
constexpr int kNameAttempts = 100;

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

void writeFileAtomically(const boost::filesystem::path& path, std::string_view bytes, mode_t mode, int at) {
    const std::string target = path.string();
    const boost::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // A hidden name in the target's folder, so the rename stays on one file system. O_EXCL: an
    // existing file or a link at the name is never opened.
    std::string temporary;
    UniqueFd file;
    std::random_device random;
    for (int attempt = 0; attempt < kNameAttempts && !file; ++attempt) {
        temporary = (folder / ("." + path.filename().string() + "." + std::to_string(random()))).string();
        file.reset(
            ::openat(at, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file && errno != EEXIST) {
            break;
        }
    }
    if (!file) {
        fail(errno, "Could not create a file beside '" + target + "'");
    }
    const auto removeTemporary = [&temporary, at](int error, const std::string& what) {
        ::unlinkat(at, temporary.c_str(), 0);
        fail(error, what);
    };

    // Set on the descriptor, so the umask cannot narrow it and no link is involved.
    if (::fchmod(file.get(), mode) != 0) {
        removeTemporary(errno, "Could not set permissions for '" + target + "'");
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            removeTemporary(errno, "Could not write '" + target + "'");
        }
        written += static_cast<std::size_t>(count);
    }
    if (::fsync(file.get()) != 0) {
        removeTemporary(errno, "Could not write '" + target + "'");
    }
    if (::close(file.release()) != 0) {
        removeTemporary(errno, "Could not write '" + target + "'");
    }
    if (::renameat(at, temporary.c_str(), at, target.c_str()) != 0) {
        removeTemporary(errno, "Could not replace '" + target + "'");
    }
}

bool fileHolds(const boost::filesystem::path& path, std::string_view bytes, mode_t mode) {
    // O_NONBLOCK: a fifo planted at the path must not hang the open.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (status.st_mode & mode) != mode || (status.st_mode & 07000 & ~mode) != 0 ||
        static_cast<std::uint64_t>(status.st_size) != bytes.size()) {
        return false;
    }
    // The file may grow while it is read: one byte more than expected is enough to tell.
    std::string held;
    return readDescriptor(file.get(), bytes.size(), held) == 0 && held == bytes;
}

}  // namespace qm
