// A libzip source that reads an archive file through one large buffer with pread, so that the many
// small reads and seeks libzip makes per entry cost no system call each.
#pragma once

#include <zip.h>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

// Makes a read-only, seekable source over the open regular file fd of the given size; the source
// owns fd. Returns null with error set when libzip cannot make the source (fd is closed then).
zip_source_t* createBufferedZipSource(UniqueFd fd, zip_uint64_t size, zip_error_t* error);

}  // namespace qm
