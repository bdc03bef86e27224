#include "engine/zip_entry_kinds.h"

#include <string>
#include <unordered_map>

#include "engine/zip_entry_name.h"
#include "engine/zip_library.h"

namespace qm {

std::optional<EntryKindDamage> entryKindDamage(zip_t* archive) {
    const ZipLibrary& zip = zipLibrary();
    const zip_int64_t count = zip.getNumEntries(archive, 0);
    // Whether each place in the tree is a folder.
    std::unordered_map<std::string, bool> kinds;
    kinds.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        const auto at = static_cast<zip_uint64_t>(index);
        const auto number = [index] { return "entry " + std::to_string(index + 1); };
        const std::optional<ArchiveEntry> entry = readArchiveEntry(archive, at);
        if (!entry) {
            return EntryKindDamage{number(), "its name or attributes cannot be read"};
        }
        if (!entry->nameIsUtf8) {
            return EntryKindDamage{number(), "its name is not the UTF-8 the archive says it is"};
        }
        const FolderSign sign = folderSign(*entry);
        if (sign != FolderSign::None) {
            // Only folders need their sizes: a full stat converts the entry's DOS time too.
            zip_stat_t stat;
            zip.statInit(&stat);
            if (zip.statIndex(archive, at, 0, &stat) != 0 ||
                (stat.valid & (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) != (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) {
                return EntryKindDamage{entry->name, "its details cannot be read"};
            }
            // Some writers deflate a folder entry's nothing into a few bytes: for a folder that every
            // reader takes for one, only a size is data. One that others write as a file holds
            // data in any byte.
            if (stat.size > 0 || (sign == FolderSign::Attributes && stat.comp_size > 0)) {
                return EntryKindDamage{entry->name,
                                       sign == FolderSign::Name
                                           ? "it is a folder entry that holds data"
                                           : "it holds data but its attributes make it a folder"};
            }
        }
        std::optional<std::string> path = entryTreePath(*entry);
        if (!path || path->empty()) {
            continue;  // never written
        }
        const bool folder = sign != FolderSign::None;
        const auto [place, added] = kinds.try_emplace(std::move(*path), folder);
        if (!added && place->second != folder) {
            return EntryKindDamage{entry->name, "a file and a folder have the same name"};
        }
        // A second file of one name would take the first one's place unseen.
        if (!added && !folder) {
            return EntryKindDamage{entry->name, "the archive holds another entry of this name"};
        }
    }
    return std::nullopt;
}

}  // namespace qm
