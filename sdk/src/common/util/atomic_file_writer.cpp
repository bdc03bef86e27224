#include "sdk/src/common/util/atomic_file_writer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/linux/unique_fd.h"

namespace qm {

namespace {

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

void writeFileAtomically(const boost::filesystem::path& path, std::string_view bytes, mode_t mode) {
    const std::string target = path.string();
    const boost::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // A hidden name in the target's folder, so the rename stays on one file system.
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();

    // mkostemp creates with O_EXCL: it never opens an existing file or follows a link.
    UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file) {
        fail(errno, "Could not create a file beside '" + target + "'");
    }
    const auto removeTemporary = [&temporary](int error, const std::string& what) {
        ::unlink(temporary.c_str());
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
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        removeTemporary(errno, "Could not replace '" + target + "'");
    }
}

}  // namespace qm
