// Opening a file of the download cache for reading. The cache lies in a folder every account can
// write to, so a file is read only as it stands: the folders below the cache's top are taken without
// following a link, and the file itself only under the trust rule of trusted_file.h.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

struct CachedFile {
    UniqueFd fd;
    // When fd is invalid: the system's error number when the file could not be opened as a regular
    // file, 0 when it was refused (a link, another account's file, one that group or others may change).
    int error = 0;
    // Why fd is invalid, naming the file.
    std::wstring problem;

    bool refused() const { return !fd && error == 0; }
};

// Opens path read-only (blocking reads, close-on-exec). With a top, path lies below it and every
// folder between the two is reached without following a link; without one, only the file's own name
// is taken without following a link.
CachedFile openCachedFile(const boost::filesystem::path& top, const boost::filesystem::path& path);

}  // namespace qm
