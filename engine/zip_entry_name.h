// How the stored name of an archive entry maps to a place below the folder an unpack writes to: one
// reading of entry names, shared by the unpacking and by the check that runs before anything is
// removed, so that both agree on which entries a package holds for a prefix.
#pragma once

#include <zip.h>

#include <optional>
#include <string>
#include <string_view>

#include "engine/link_target_check.h"

namespace qm {

// The entry's name with "/" between its folders. MS-DOS and Windows file systems (the entry's maker
// is MS-DOS, NTFS or VFAT) cannot hold a "\" in a file name, so there "\" separates folders when the
// name holds no "/"; a name from any other maker keeps its "\" as a character.
std::string entryPath(std::string_view rawName, zip_uint8_t madeBy);

// What an unpack under prefix does with an entry at path (entryPath) with the given external
// attributes.
struct EntryPlace {
    // Set when something is written for the entry: where, below the destination.
    std::optional<RelativeComponents> components;
    // Set when the entry lies under the prefix but is never written: why (its name would leave the
    // destination, or is nested too deeply). Neither is set for a folder entry, an entry outside the
    // prefix, or one that names no file.
    const wchar_t* refusal = nullptr;
};
EntryPlace placeEntry(std::string_view path, zip_uint32_t attributes, std::string_view prefix);

}  // namespace qm
