#include "engine/zip_entry_kinds.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/zip_entry_name.h"
#include "engine/zip_library.h"

namespace qm {

namespace {

// The archive's tree, one node per place: each keyed by its folder's node and its last component, so
// that a deep name costs no more than its own length.
class PlaceTree {
  public:
    enum class Kind : std::uint8_t { Folder, File };
    static constexpr std::uint32_t kTop = 0;

    struct Node {
        std::uint32_t id;
        Kind kind;
    };

    // The node at component below parent, made with kind when it is new; the bool says whether it was.
    std::pair<Node*, bool> add(std::uint32_t parent, std::string_view component, Kind kind) {
        const auto [at, added] = nodes_.try_emplace(
            Key{parent, std::string(component)}, Node{static_cast<std::uint32_t>(nodes_.size() + 1), kind});
        return {&at->second, added};
    }

  private:
    struct Key {
        std::uint32_t parent;
        std::string component;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept {
            return std::hash<std::string>()(key.component) * 31 + key.parent;
        }
    };
    std::unordered_map<Key, Node, KeyHash> nodes_;
};

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>()(text);
    }
};

}  // namespace

EntryKinds entryKinds(zip_t* archive, std::string_view prefix) {
    const ZipLibrary& zip = zipLibrary();
    const auto damaged = [](std::string entry, std::string what) {
        return EntryKinds{EntryKindDamage{std::move(entry), std::move(what)}, {}};
    };
    EntryKinds kinds;
    const zip_int64_t count = zip.getNumEntries(archive, 0);
    PlaceTree tree;
    std::string lastFolder;  // the folder of the last entry placed, and its node
    std::uint32_t lastFolderId = PlaceTree::kTop;
    // Every folder walked, by its path: a directory listed out of the order its entries lie in visits
    // its folders in turn, and each is walked once all the same.
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> walked;
    for (zip_int64_t index = 0; index < count; ++index) {
        const auto at = static_cast<zip_uint64_t>(index);
        const auto number = [index] { return "entry " + std::to_string(index + 1); };
        const std::optional<ArchiveEntry> entry = readArchiveEntry(archive, at);
        if (!entry) {
            return damaged(number(), "its name or attributes cannot be read");
        }
        if (!entry->nameIsUtf8) {
            return damaged(number(), "its name is not the UTF-8 the archive says it is");
        }
        if (entry->kind == EntryKind::DisputedLink) {
            return damaged(entry->name, "some tools unpack it as a link and others as a file");
        }
        const bool folder = isFolder(entry->kind);
        if (folder) {
            // Only folders need their sizes: a full stat converts the entry's DOS time too.
            zip_stat_t stat;
            zip.statInit(&stat);
            if (zip.statIndex(archive, at, 0, &stat) != 0 ||
                (stat.valid & (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) != (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) {
                return damaged(entry->name, "its details cannot be read");
            }
            // Some writers deflate a folder entry's nothing into a few bytes: for a folder that every
            // reader takes for one, only a size is data. One that others write as a file holds
            // data in any byte.
            const bool byAttributes = entry->kind == EntryKind::AttributeFolder;
            if (stat.size > 0 || (byAttributes && stat.comp_size > 0)) {
                return damaged(entry->name, byAttributes ? "it holds data but its attributes make it a folder"
                                                         : "it is a folder entry that holds data");
            }
        }
        const std::optional<std::string> place = entryPlace(*entry);
        if (const char* damage = placeDamage(*entry, place, prefix)) {
            return damaged(entry->name, damage);
        }
        if (!place || place->empty()) {
            continue;  // a folder entry for the top, or a file outside the prefix that nothing writes
        }
        if (entry->kind == EntryKind::Link && placeBelow(*place, prefix)) {
            kinds.links.push_back(at);
        }
        // Every folder on the way is a folder, whichever entry names it first. Entries of one folder
        // mostly follow each other: the way of the last one is walked once.
        const std::size_t lastSlash = place->rfind('/');
        const std::string_view folderPath = lastSlash == std::string::npos
                                                ? std::string_view()
                                                : std::string_view(*place).substr(0, lastSlash);
        const std::string_view rest = lastSlash == std::string::npos
                                          ? std::string_view(*place)
                                          : std::string_view(*place).substr(lastSlash + 1);
        if (folderPath != lastFolder) {
            if (const auto known = walked.find(folderPath); known != walked.end()) {
                lastFolder.assign(folderPath);
                lastFolderId = known->second;
            }
        }
        if (folderPath != lastFolder) {
            std::uint32_t parent = PlaceTree::kTop;
            std::string_view way = folderPath;
            while (!way.empty()) {
                const std::size_t slash = way.find('/');
                const auto [node, added] = tree.add(parent, way.substr(0, slash), PlaceTree::Kind::Folder);
                if (node->kind != PlaceTree::Kind::Folder) {
                    return damaged(entry->name, "a file or link stands where its path needs a folder");
                }
                parent = node->id;
                way = slash == std::string_view::npos ? std::string_view() : way.substr(slash + 1);
            }
            lastFolder.assign(folderPath);
            lastFolderId = parent;
            walked.emplace(lastFolder, parent);
        }
        const std::uint32_t parent = lastFolderId;
        const auto [node, added] =
            tree.add(parent, rest, folder ? PlaceTree::Kind::Folder : PlaceTree::Kind::File);
        if (!added && (node->kind == PlaceTree::Kind::Folder) != folder) {
            return damaged(entry->name, "a file and a folder have the same name");
        }
        // A second file of one name would take the first one's place unseen.
        if (!added && !folder) {
            return damaged(entry->name, "the archive holds another entry of this name");
        }
    }
    return kinds;
}

}  // namespace qm
