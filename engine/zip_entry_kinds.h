// The damage an archive shows in its entries' names and kinds taken together, found in its directory
// before anything is unpacked. The unpack and the check before an install both refuse it, so that no
// entry that holds data is left out without a word.
#pragma once

#include <zip.h>

#include <optional>
#include <string>

namespace qm {

struct EntryKindDamage {
    std::string entry;  // the entry's name, or "entry <number>" when it has none to show
    std::string what;   // the end of a sentence about it
};

// One pass over the directory and a hash table of the entries' places. Damage: an entry whose name,
// attributes or sizes cannot be read; a name the archive calls UTF-8 that is not; a folder entry that holds
// data (a folder by its name: any size; one only by its attributes, which other tools write as a file: any
// data bytes at all); a folder and a file or link of the same name, in either order; two files or links
// of one name.
std::optional<EntryKindDamage> entryKindDamage(zip_t* archive);

}  // namespace qm
