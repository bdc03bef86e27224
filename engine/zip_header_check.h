// ZipHeaderCheck: holds an archive's central directory, which is what libzip reads, against the
// local headers and the layout of the file. In a damaged download the two headers of an entry can
// disagree, or entries can share their bytes, and other tools then unpack another name, other bytes
// or the same bytes many times over: such an archive is damaged.
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/buffered_zip_source.h"
#include "engine/zip_directory_locator.h"

namespace qm {

class ZipHeaderCheck {
  public:
    enum class Result {
        Agrees,
        Differs,     // the archive is damaged
        Unreadable,  // reading the file failed: systemError says why
    };

    // located: the directory found when the archive was opened, taken over here; null to find it anew.
    explicit ZipHeaderCheck(std::shared_ptr<ArchiveFile> file, std::shared_ptr<ZipDirectory> located = {});

    // Checks the whole archive before any entry's data is read; entries is how many libzip's directory
    // holds. Every entry's local header must give what its directory entry gives: the same name (the
    // stored bytes, and the Unicode Path field's name where either header has one that applies), the
    // same compression method and encryption flags and the same checksum and sizes, Zip64 fields read
    // where either gives them (or zero where the local header defers them to a data descriptor, flag
    // bit 3, whose bytes then count as the entry's data below).
    // And no entry's local header and data may reach into another's or into the directory: an offset
    // named twice included. An end record of an empty directory before the directory's own must lie
    // inside an entry's data. The directory is read once and each local header once, in the order of
    // their offsets (one sort, skipped when the directory lists them in that order already: n log n at
    // worst). Done at the first call; later calls give its result.
    Result checkArchive(zip_uint64_t entries);

    // After checkArchive gave Differs or Unreadable: the entry (in directory order) it stopped at, and
    // for Differs what is wrong with it, as the end of a sentence about the entry ("its local header
    // names another file"). A directory that cannot be read as a whole is laid to the first entry.
    zip_uint64_t failedEntry() const noexcept { return failedEntry_; }
    const char* damage() const noexcept { return damage_; }

    // Whether libzip's details of the entry at index (stat) give the checksum and sizes the directory
    // read here gives, once checkArchive (run here when it has not been) agreed: an archive with two
    // directories differs there. Differs or Unreadable as checkArchive when it did not agree.
    Result check(zip_uint64_t index, zip_uint64_t entries, const zip_stat_t& stat);

    int systemError() const noexcept { return systemError_; }

    // Once checkArchive agreed: whether libzip, opened on the same file as archive, reads the directory
    // found here: for every entry the same name (raw bytes; the Unicode Path field's where one applies,
    // which other readers take too), compression method, checksum and sizes.
    // Differs at the first entry that is not, as damage; checkArchive's result when it did not agree.
    Result checkReader(zip_t* archive);

    // Once checkArchive agreed: the entries (directory indexes) in the order of their offsets; empty
    // when the directory lists them in that order.
    const std::vector<std::size_t>& offsetOrder() const noexcept { return offsetOrder_; }

  private:
    // What the directory gives of an entry.
    struct Record {
        std::size_t at;  // where its record begins in directory_
        std::uint64_t offset;
        std::uint64_t compressed;
        std::uint64_t size;
        std::uint32_t crc;
    };

    // The directory the archive reads as, found once (locateZipDirectory), or why there is none.
    Result loadDirectory();
    // Checks the local header of the entry at order[position] (entries in the order of their offsets);
    // its data begins at dataAt, and its header, data and data descriptor end at end.
    Result checkLocal(const std::vector<std::size_t>& order, std::size_t position, std::uint64_t& dataAt,
                      std::uint64_t& end);
    // Where a read from `from` that must reach `through` ends when it takes in the local headers of
    // order[next] and on that follow close by.
    std::uint64_t readThrough(const std::vector<std::size_t>& order, std::size_t next, std::uint64_t from,
                              std::uint64_t through) const;
    // The bytes of a local header with its name and, mostly, its extra fields.
    std::size_t localGuess(std::size_t index) const;
    // Makes length bytes at offset (fewer where the file ends) readable in window_, reading through
    // `through` when they are not there already.
    Result readLocal(std::size_t index, std::uint64_t offset, std::size_t length, std::uint64_t through);
    bool inWindow(std::uint64_t offset, std::size_t length) const noexcept {
        return offset >= windowStart_ && offset - windowStart_ + length <= window_.size();
    }
    Result fail(std::size_t index, Result result, const char* what);

    std::shared_ptr<ArchiveFile> file_;
    std::shared_ptr<ZipDirectory> located_;
    bool checked_ = false;
    Result result_ = Result::Agrees;
    std::vector<unsigned char> directory_;
    std::uint64_t directoryOffset_ = 0;
    std::vector<std::uint64_t> emptyBefore_;  // ZipDirectory::emptyBefore
    std::vector<Record> records_;
    std::vector<std::size_t> offsetOrder_;
    std::vector<unsigned char> window_;
    std::uint64_t windowStart_ = 0;
    zip_uint64_t failedEntry_ = 0;
    const char* damage_ = "";
    int systemError_ = 0;
};

}  // namespace qm
