// FileFuture: what a DataLoader answers with: a Task already queued behind the work that brings a file
// into the download cache. Once it has ended it tells how the download went and where the file is; it
// keeps no bytes in memory until data() is asked for.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/cached_file.h"
#include "sdk/src/common/util/error.h"
#include "sdk/src/common/util/task.h"

namespace qm {

// data() refuses a larger file before it allocates anything: only the catalogue is read into memory.
inline constexpr std::uint64_t kMaxFileDataSize = 64ULL * 1024 * 1024;
// Zeroed bytes that data() leaves in its buffer's capacity after the file's bytes, so a reader that
// loads whole blocks can read the buffer where it lies.
inline constexpr std::size_t kFileDataPadding = 64;

class FileFuture : public Task {
  public:
    ~FileFuture() override;

    // The state of the download behind the future (always Done offline). Any thread.
    virtual TaskState downloadState() const = 0;
    // The download's Error (the empty Error offline); read it once the download has ended.
    virtual const Error& downloadError() const = 0;
    // How far the work has come, from 0 to 1. Any thread.
    virtual float progress() const = 0;
    // The file's bytes, read from the cache at the first call after the future has ended Done. Throws
    // FileReadError ("Error reading file '<path>': [errno] <text>", with the number) when that read
    // fails; a file over kMaxFileDataSize fails with EFBIG ("[27]
    // File too large"). Empty when the future did not end Done.
    virtual const std::string& data() const = 0;
    // The file in the download cache.
    virtual boost::filesystem::path localPath() const = 0;
    // The file's size in bytes, known once the future has ended Done.
    virtual std::uint64_t size() const = 0;
    // The file in the download cache opened for a caller that reads it on its own (to check and
    // unpack one and the same file), under the rules of openCachedFile. Once the future has ended Done.
    virtual CachedFile openFile() const;

  protected:
    FileFuture() = default;
};

}  // namespace qm
