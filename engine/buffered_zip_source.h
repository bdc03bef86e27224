// A libzip source that reads an archive file through one large buffer with pread, so that the many
// small reads and seeks libzip makes per entry cost no system call each.
#pragma once

#include <zip.h>

#include <functional>
#include <memory>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

// The file under a buffered source, for reads beside libzip's own (an entry's local header): they
// go through the same buffer, so the bytes libzip reads next are usually there already.
class ArchiveFile {
  public:
    virtual ~ArchiveFile() = default;
    // Reads up to length bytes at offset, fewer at the end of the file. -1 with errno set when the
    // read fails. Leaves libzip's position alone.
    virtual zip_int64_t readAt(zip_uint64_t offset, char* data, zip_uint64_t length) = 0;
    // The same for small reads scattered over the file (every entry's local header, one after the
    // other): from the buffer when the bytes are there, otherwise with a read of their own that leaves
    // the buffer as it is, so that each costs a few hundred bytes rather than a fill of the buffer.
    virtual zip_int64_t readScatteredAt(zip_uint64_t offset, char* data, zip_uint64_t length) = 0;
    virtual zip_uint64_t size() const noexcept = 0;
    // The error number of the last read of the file that failed, 0 while none did: libzip reports
    // some of them as a short archive.
    virtual int readError() const noexcept = 0;
    // libzip reads the file up to the end of the fixed part of the end record at endRecord, and zeros
    // after it, in a file just long enough that the tail it searches for end records begins there: it
    // weighs that end record and no other (each other one can cost it a reading of a directory). The
    // reads above still see the file as it is.
    virtual void showLibzipOnlyEndRecord(zip_uint64_t endRecord) noexcept = 0;
};

struct BufferedZipSource {
    zip_source_t* source = nullptr;  // null when libzip could not make it
    std::shared_ptr<ArchiveFile> file;
};

// Called before every read of an archive file with the offset read at; a non-zero result makes that
// read fail with this error number, as a failing disk does. For tests only: set it while no archive
// is read; an empty function removes it.
using ArchiveReadHook = std::function<int(zip_uint64_t offset)>;
void setArchiveReadHook(ArchiveReadHook hook);

// Makes a read-only, seekable source over the open regular file fd of the given size; the source
// and the file it gives share fd. The source is null with error set when libzip cannot make it.
BufferedZipSource createBufferedZipSource(UniqueFd fd, zip_uint64_t size, zip_error_t* error);

}  // namespace qm
