// locateZipDirectory: finds an archive's central directory in the one way the archive may be read.
// Every end record in the tail libzip searches is a candidate; an archive in which more than one gives
// a directory libzip could read reads two ways (tools differ on which they take) and is damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/buffered_zip_source.h"

namespace qm {

// The end record's fixed part; its comment follows.
inline constexpr std::uint64_t kZipEndRecordSize = 22;

struct ZipDirectory {
    std::uint64_t offset = 0;          // where it begins in the file
    std::vector<unsigned char> bytes;  // its records, as the file holds them
    std::vector<std::size_t> records;  // where each record begins in bytes
    std::uint64_t endRecord = 0;       // where its end record begins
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
// records really there. Found when exactly one end record gives a directory whose records fill it, and
// that directory ends where the end record (or its Zip64 end record) begins and holds the records they
// give; directory then holds it.
DirectorySearch locateZipDirectory(ArchiveFile& file, ZipDirectory& directory);

}  // namespace qm
