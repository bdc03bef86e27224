// The damage an archive shows in its entries' names and kinds taken together, found in its directory
// before anything is unpacked. The unpack and the check before an install both refuse it, so that no
// entry that holds data is left out without a word.
#pragma once

#include <zip.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct EntryKindDamage {
    std::string entry;  // the entry's name, or "entry <number>" when it has none to show
    std::string what;   // the end of a sentence about it
};

// What the pass over an archive's directory decides of its entries.
struct EntryKinds {
    std::optional<EntryKindDamage> damage;
    // When there is none: the link entries an unpack under the prefix writes, in directory order. Only
    // these make the order of writing matter (no file lies below another, no path passes a link: that
    // is damage), and only these are followed (archiveLinkRefusals).
    std::vector<zip_uint64_t> links;
};

// One pass over the directory and a tree of the entries' places (entryPlace), each place's folders
// included. Damage: an entry whose name, attributes or sizes cannot be read; a name the archive calls
// UTF-8 that is not; a link to some readers that others write as a file; a folder entry that holds
// data (a folder by its name: any size; one only by its attributes, which other tools write as a
// file: any data bytes at all); a file or link at a place that is a folder, named as one or holding
// another entry, in either order; two files or links of one place; and, under prefix, an entry that
// an unpack could not put where its name says (placeDamage).
EntryKinds entryKinds(zip_t* archive, std::string_view prefix);

}  // namespace qm
