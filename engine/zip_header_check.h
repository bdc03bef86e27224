// ZipHeaderCheck: compares an archive entry's local header with its entry in the central directory,
// which is what libzip reads. In a damaged download the two can disagree, and other tools then
// unpack another name or other bytes than this one would: such an archive is damaged.
#pragma once

#include <zip.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/buffered_zip_source.h"

namespace qm {

class ZipHeaderCheck {
  public:
    enum class Result {
        Agrees,
        Differs,     // the archive is damaged
        Unreadable,  // reading the file failed: systemError says why
    };

    explicit ZipHeaderCheck(std::shared_ptr<ArchiveFile> file);

    // Whether the local header of the entry at index (in directory order) agrees with its directory
    // entry: the same name bytes, compression method and encryption flags and, unless the header defers them
    // to a data descriptor (flag bit 3), the same checksum and sizes, Zip64 fields read where either header
    // gives them. stat holds libzip's details of the entry; a directory read here that does not give the same
    // checksum and sizes (an archive with two directories) differs too. The directory is read at the first
    // call.
    Result check(zip_uint64_t index, const zip_stat_t& stat);

    int systemError() const noexcept { return systemError_; }

  private:
    Result loadDirectory();
    // The directory that the end record at endAt (its bytes at end) gives.
    Result readDirectory(zip_uint64_t endAt, const unsigned char* end);
    Result readAt(zip_uint64_t offset, std::vector<unsigned char>& into, std::size_t length);

    std::shared_ptr<ArchiveFile> file_;
    bool loaded_ = false;
    Result loadResult_ = Result::Agrees;
    std::vector<unsigned char> directory_;
    std::vector<std::size_t> records_;  // where each entry's record begins in directory_
    std::vector<unsigned char> local_;
    int systemError_ = 0;
};

}  // namespace qm
