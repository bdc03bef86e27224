// How an archive entry's stored name maps to a place below the folder an unpack writes to: one
// reading of entry names, shared by the unpacking and by the check that runs before anything is
// touched, so that both agree on which entries a package holds for a prefix.
#pragma once

#include <sys/types.h>
#include <zip.h>

#include <optional>
#include <string>
#include <string_view>

#include "engine/link_target_check.h"

namespace qm {

// An entry's details from the archive's directory, as the unpack reads them.
struct ArchiveEntry {
    // The name in UTF-8, read as the format says: as UTF-8 when the entry's flag bit 11 says so;
    // the Info-ZIP Unicode Path field's name when the entry has one (version 1) whose checksum
    // matches the stored name; otherwise a name that is well-formed UTF-8 (ASCII and control
    // characters included) as it is, and any other read in the format's legacy code page, IBM437.
    // A name the archive says is UTF-8 (the flag, the Unicode Path field) that is not well-formed
    // UTF-8 (overlong forms and surrogates included) keeps its bytes, and nameIsUtf8 is false.
    std::string name;
    bool nameIsUtf8 = true;
    zip_uint8_t madeBy = 0;  // the "made by" host (ZIP_OPSYS_*)
    zip_uint32_t attributes = 0;

    bool isLink() const noexcept { return (attributes >> 28) == 0xA; }
    // The Unix permission bits the archive gives (special bits included), 0 when it gives none.
    mode_t mode() const noexcept { return static_cast<mode_t>((attributes >> 16) & 07777); }
};

// Nothing when the archive's directory does not give the entry's name or attributes.
std::optional<ArchiveEntry> readArchiveEntry(zip_t* archive, zip_uint64_t index);

// Deeper names are refused. An unpack holds a bounded number of folders open, however deep.
inline constexpr std::size_t kMaxEntryDepth = 256;

// What an unpack under prefix does with an entry. Its name has "/" between its folders; MS-DOS and
// Windows file systems (the entry's maker is MS-DOS, NTFS or VFAT) cannot hold a "\" in a file name,
// so there "\" separates folders when the name holds no "/"; a name from any other maker keeps its
// "\" as a character.
struct EntryPlace {
    // Set when the entry is to be written: where, below the destination (never empty).
    std::optional<RelativeComponents> components;
    // Set when the entry lies under the prefix but is never written: why (its name would leave the
    // destination, is nested deeper than kMaxEntryDepth, or names the bundle itself rather than a
    // file inside it). Neither is set for a folder entry, an entry outside the prefix, or one that
    // names no file.
    const wchar_t* refusal = nullptr;
};
// A folder entry's name ends with "/", or its attributes say so: the Unix mode's file type when the
// entry was made on Unix with a mode, the DOS folder bit otherwise.
EntryPlace placeEntry(const ArchiveEntry& entry, std::string_view prefix);

// What makes an entry a folder. Every reader takes a name ending with "/" for a folder; attributes
// alone only some, while others write such an entry as a file.
enum class FolderSign { None, Name, Attributes };
FolderSign folderSign(const ArchiveEntry& entry);

// The entry's place in the archive's tree, one text for every spelling of it: "a/b" for "a/b",
// "./a//b/" and, from an MS-DOS or Windows maker, "a\b". Nothing when a ".." would climb (such an
// entry is never written); "" for the top itself.
std::optional<std::string> entryTreePath(const ArchiveEntry& entry);

}  // namespace qm
