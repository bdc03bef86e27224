// FileIdentity: which file system object stands at a path, so that code can tell a file that was
// replaced under the same name from the one it saw before. The system reuses the inode number of a
// file removed and no longer open at once, so the status change time is part of it too (a change of
// owner or mode changes it as well).
#pragma once

#include <sys/stat.h>

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <optional>

namespace qm {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changeSeconds = 0;
    std::int64_t changeNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

// What stands at path itself (a final symbolic link is not followed); nothing when nothing does or
// its status cannot be read.
std::optional<FileIdentity> fileIdentity(const boost::filesystem::path& path);

// The identity of what a status describes (from fstat of an open file, say).
FileIdentity fileIdentityOf(const struct stat& info);

}  // namespace qm
