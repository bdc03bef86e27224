// locateZipDirectory: finds an archive's central directory in the one way the archive may be read.
// Every end record in the tail libzip searches is a candidate; an archive in which another than the
// last gives a directory libzip could read, and would take, reads two ways and is damaged, and so is
// one whose last end record signature, which bsdtar, unzip and Python's zipfile take, is not the one
// whose directory is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/buffered_zip_source.h"

namespace qm {

// The end record's fixed part; its comment follows.
inline constexpr std::uint64_t kZipEndRecordSize = 22;
// What an archive with a second directory readers could take is, as the end of a sentence about it.
inline constexpr const char* kZipTwoDirectories = "the archive holds more than one directory";

struct ZipDirectory {
    std::uint64_t offset = 0;          // where it begins in the file
    std::vector<unsigned char> bytes;  // its records, as the file holds them
    std::vector<std::size_t> records;  // where each record begins in bytes
    // Where its end record begins; where the archive is damaged but an end record gives a directory,
    // where one of those begins (one with entries where there is one), for libzip to be shown alone.
    std::optional<std::uint64_t> endRecord;
    // End records before it that give an empty directory, which libzip passes over for this one as
    // readers that take the last do: each must lie inside an entry's data (an empty archive stored
    // in the package), which the header check holds it to, or the archive reads two ways.
    std::vector<std::uint64_t> emptyBefore;
};

struct DirectorySearch {
    enum class Result {
        Found,
        Damaged,     // damage says why, as the end of a sentence about the archive's first entry
        Unreadable,  // a read of the file failed: systemError says why
    };
    Result result = Result::Found;
    const char* damage = "";
    int systemError = 0;
};

// Reads the tail and judges each end record in it by its fields and the first record's signature
// before walking its directory; the walks share every record they have in common and read the file
// forward once, in bounded pieces, so that the time is linear in the file and the memory bounded by the
// records really there. Found when the last end record that gives a directory whose records fill it
// is the only one but for empty ones before it (emptyBefore), is the last end record signature in the
// file and lies within the last 16 KiB (what bsdtar searches), and that directory ends where the end
// record (or its Zip64 end record, right before its locator) begins and holds the records they give;
// directory then holds it.
DirectorySearch locateZipDirectory(ArchiveFile& file, ZipDirectory& directory);

}  // namespace qm
