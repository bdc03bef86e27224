// LazyFileContent: the bytes of a file in the download cache, read only when somebody asks for them.
// A future checks its file when it runs, but a package that is only unzipped from its path is never
// held in memory; the catalogue, which needs the bytes, reads them on its first call.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "net/cached_file.h"
#include "sdk/src/common/util/error.h"

namespace qm {

class LazyFileContent {
  public:
    LazyFileContent() = default;
    LazyFileContent(const LazyFileContent&) = delete;
    LazyFileContent& operator=(const LazyFileContent&) = delete;

    // Opens the file (openCachedFile below top), takes its size and reads its first byte, so that a
    // file that cannot be read or trusted fails here and not in a later caller. Failures:
    //   the file is refused: "The cached copy is not used: " + why, naming the file;
    //   the file does not open or cannot be read: "Error reading file '<path>': [errno] <text>";
    //   it is no regular file: "Error reading file '<path>': [code] <message>".
    std::optional<Error> check(const boost::filesystem::path& path, const boost::filesystem::path& top = {});

    // The checked file opened anew under the same rules, for a caller that reads it on its own.
    CachedFile open() const;

    // The size found by check, or the number of bytes once they have been read.
    std::uint64_t size() const;

    // The whole file as it is now, read at the first call (any thread; calls are serialised), with
    // kFileDataPadding zeroed bytes of capacity after it. Throws FileReadError with an "Error
    // reading file" text and the number when the read fails, or when the file is larger than kMaxFileDataSize
    // (EFBIG, before anything is allocated); a later call tries again. Empty when check never
    // succeeded.
    const std::string& bytes() const;

  private:
    boost::filesystem::path path_;
    boost::filesystem::path top_;
    bool checked_ = false;
    std::uint64_t checkedSize_ = 0;
    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable std::string bytes_;
};

// "Error reading file '<path>': [<number>] <text>".
std::wstring fileReadErrorText(const boost::filesystem::path& path, int number, const std::string& text);

}  // namespace qm
