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

// What an entry is, read from its name, its maker (the "made by" host) and its external attributes as
// other readers take them. Every reader takes a name ending with "/" for a folder. A Unix maker's
// entry is what the Unix mode in the attributes' upper half says (a file when it gives none); an
// MS-DOS maker's is a folder when its DOS folder bit is set; any other maker's is a file.
enum class EntryKind {
    File,
    Folder,           // its name ends with "/"
    AttributeFolder,  // a folder by its attributes alone, which some readers write as a file
    Link,             // a Unix maker's entry with a link's mode
    // A link's mode from another maker that some readers read as a Unix mode (OpenVMS, Atari, BeOS,
    // AtheOS, or MS-DOS upper bits that fit its DOS bits) and others ignore: a link to those, a file
    // to these.
    DisputedLink,
};
EntryKind entryKind(std::string_view name, zip_uint8_t madeBy, zip_uint32_t attributes);

inline bool isFolder(EntryKind kind) noexcept {
    return kind == EntryKind::Folder || kind == EntryKind::AttributeFolder;
}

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
    EntryKind kind = EntryKind::File;  // entryKind of the above

    // The Unix permission bits the archive gives (special bits included), 0 when it gives none.
    mode_t mode() const noexcept { return static_cast<mode_t>((attributes >> 16) & 07777); }
};

// Nothing when the archive's directory does not give the entry's name or attributes.
std::optional<ArchiveEntry> readArchiveEntry(zip_t* archive, zip_uint64_t index);

// The most folders an entry may lie below the folder it is unpacked into (the bundle under a prefix);
// deeper names are refused. An unpack holds a bounded number of folders open, however deep.
inline constexpr std::size_t kMaxEntryDepth = 256;

// The place an entry names in the archive's tree, one text for every spelling of it: "a/b" for
// "a/b", "./a//b/", "/a/b" and, from an MS-DOS or Windows maker, "a\b"; "" for the top. Its name has
// "/" between its folders; MS-DOS and Windows file systems (the maker is MS-DOS, NTFS or VFAT)
// cannot hold a "\" in a file name, so there "\" separates folders when the name holds no "/"; a
// name from any other maker keeps its "\" as a character. Nothing when a component is "..": readers
// disagree on where such a name goes.
std::optional<std::string> entryPlace(const ArchiveEntry& entry);

// Why an unpack under prefix cannot put an entry at its place (entryPlace) as the package means it,
// which makes the package damaged; null when it can, or when the entry lies outside the prefix. A
// folder is damage only nested too deeply; a name from another maker than Windows that holds "\" and
// no "/" is damage wherever bsdtar, which reads the "\" as "/", would put it under the prefix. With a prefix,
// an entry belongs to it only as the prefix itself or below "prefix/": the bundle "Foo.vst" does not take the
// entries of "Foo.vst3".
const char* placeDamage(const ArchiveEntry& entry, const std::optional<std::string>& place,
                        std::string_view prefix);

// The part of a place (entryPlace) below prefix: "Contents/x" for "Foo.vst3/Contents/x" under
// "Foo.vst3", the whole place when prefix is empty. Nothing for the prefix itself, for a place
// outside it ("Foo.vst3x") and for the top.
std::optional<std::string_view> placeBelow(std::string_view place, std::string_view prefix);

// What an unpack under prefix does with an entry.
struct EntryPlace {
    // Set when the entry is to be written (a file or link under the prefix): where, below the
    // destination (never empty).
    std::optional<RelativeComponents> components;
    // placeDamage's reason, when there is one; components is unset then.
    const char* damage = nullptr;
};
EntryPlace placeEntry(const ArchiveEntry& entry, std::string_view prefix);

}  // namespace qm
