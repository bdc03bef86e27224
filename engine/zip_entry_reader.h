// ZipEntryReader: reads the data of an archive's entries, one entry at a time, once the local
// headers of all were found to agree with the directory (ZipHeaderCheck). A deflated entry is inflated
// here from large reads of its compressed bytes, which spares libzip's small steps, with its
// checksum and size checked as libzip checks them; other entries are read through libzip, and an
// entry without data bytes is checked against the size and checksum the archive gives for it.
#pragma once

#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/zip_archive.h"
#include "engine/zip_header_check.h"

namespace qm {

// Why this build cannot unpack an entry with these details (ZipEntryReader::unsupportedReason's
// words); empty when it can, and for a method number no maker uses (damage, not a method this build
// lacks). Decided from the archive's directory alone: the check before an install reads no entry's data.
std::string unsupportedReasonOf(const zip_stat_t& stat);

// Why the details make the entry damaged, as the end of a sentence about it ("uses compression
// method 4104, which does not exist"): a method number no maker uses. Empty otherwise.
std::string damageOf(const zip_stat_t& stat);

class ZipEntryReader {
  public:
    // Reads entries of archive, which must outlive the reader.
    explicit ZipEntryReader(const ZipArchive& archive);
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    // Holds every entry's local header against its directory entry, and the entries' bytes against
    // each other's and the directory's (ZipHeaderCheck::checkArchive), once for the reader: run before
    // anything of the archive is written, so that damage anywhere stops the unpack before it begins.
    // False when the archive is damaged (damage says what of the entry checkedEntry gives) or its file
    // could not be read (systemError, at checkedEntry).
    bool checkArchive();
    zip_uint64_t checkedEntry() const noexcept { return headers_.failedEntry(); }
    // Once checkArchive agreed: the entries in the order their bytes lie in the file; empty when the
    // directory lists them so (ZipHeaderCheck::offsetOrder).
    const std::vector<std::size_t>& offsetOrder() const noexcept { return headers_.offsetOrder(); }

    // Opens the entry at index, closing the one open before. False when its details cannot be read
    // or are damaged (damageOf), the archive's headers disagree (checkArchive, run here first when it
    // has not been; a disagreement elsewhere than at this entry is reported as this entry's), this build
    // cannot unpack it (unsupportedReasonOf, asked only once both headers agree on what it is), or libzip
    // cannot open it. The entry stays open until the next open or the reader's end.
    bool open(zip_uint64_t index);

    // After an open that failed because this build cannot unpack the entry rather than because it
    // is damaged: why, as the end of a sentence about the entry ("uses LZMA compression, which this
    // installer cannot unpack", "is encrypted"). Empty otherwise.
    const std::string& unsupportedReason() const noexcept { return unsupportedReason_; }

    // After an open or a read that failed because this machine could not read the archive (a read of
    // the file failed, memory ran out) rather than because the archive is damaged: the system's
    // error number. 0 otherwise.
    int systemError() const noexcept { return systemError_; }

    // After an open or a read that failed for neither of those reasons: what is damaged, as the end
    // of a sentence about the entry ("its checksum does not match its data"). A failed read of the
    // file that libzip reports as a short archive (ArchiveFile::readError) may leave a damage here.
    const std::string& damage() const noexcept { return damage_; }

    // Reads up to size bytes of the open entry into data. 0 at its end, after its checksum and size
    // have been found right; -1 when its data is damaged, cut short or cannot be read, or does not
    // match the checksum or the size the archive gives for it (shorter or longer).
    zip_int64_t read(char* data, std::size_t size);

    // Reads the rest of the open entry as a symbolic link's target text. False when its data cannot
    // be read (as read); a text longer than any path the system takes stops after PATH_MAX bytes,
    // enough for the link check to refuse it as too long.
    bool readLinkText(std::string& text);

    // The size the archive gives for the open entry's data.
    zip_uint64_t size() const noexcept { return expectedSize_; }

  private:
    zip_uint64_t entries() const;
    zip_int64_t inflateInto(char* data, std::size_t size);
    // Notes libzip's error: this machine's, or what it says is damaged; -1 for read to return.
    zip_int64_t failedWith(const zip_error_t* error);
    // Notes what is damaged; -1 for read to return.
    zip_int64_t damaged(const char* what);

    zip_t* archive_;
    ZipHeaderCheck headers_;
    ZipFile file_;
    std::string unsupportedReason_;
    int systemError_ = 0;
    std::string damage_;
    // Set while the open entry is inflated here rather than by libzip.
    bool inflating_ = false;
    bool streamEnded_ = false;
    bool inputEnded_ = false;
    // One state for every entry (it holds the 32 KiB window and more), made at the first.
    std::unique_ptr<inflate_state> stream_;
    std::vector<unsigned char> input_;
    zip_uint64_t expectedSize_ = 0;
    zip_uint32_t expectedCrc_ = 0;
    zip_uint64_t size_ = 0;
    zip_uint32_t crc_ = 0;
    // An entry with no data bytes at all is read as empty, without libzip, which skips its checks.
    bool noData_ = false;
};

}  // namespace qm
