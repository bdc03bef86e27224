/*
 * Builds a file's identity from its status: fileIdentity reads the status at a path with lstat and
 * hands it to fileIdentityOf, which widens the fields to fixed-size integers.
 */
#include "platform/linux/file_identity.h"

#include <sys/stat.h>

namespace qm {

std::optional<FileIdentity> fileIdentity(const boost::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    return fileIdentityOf(info);
}

FileIdentity fileIdentityOf(const struct stat& info) {
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::int64_t>(info.st_ctim.tv_sec),
                        static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
}

}  // namespace qm
