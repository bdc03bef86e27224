#include "engine/zip_entry_name.h"

#include <algorithm>

#include "engine/zip_library.h"
#include "sdk/src/common/util/path_text.h"

namespace qm {

namespace {

constexpr zip_uint32_t kDosFolderAttribute = 0x10;
// The file type a Unix mode's top four bits give a folder (S_IFDIR).
constexpr zip_uint32_t kUnixFolderType = 04;

// Hands each component of a path with "/" between them to take, "" and "." left out; false, at once,
// at a ".." component, which would climb out.
template <typename Take>
bool eachComponent(std::string_view rest, Take&& take) {
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (component == "..") {
            return false;
        }
        if (!component.empty() && component != ".") {
            take(component);
        }
    }
    return true;
}

// Splits the part of an entry name below the destination into components. Nothing when a ".."
// component would climb out.
std::optional<RelativeComponents> componentsOf(std::string_view rest) {
    RelativeComponents components;
    if (!eachComponent(rest, [&](std::string_view component) { components.emplace_back(component); })) {
        return std::nullopt;
    }
    return components;
}

bool isWellFormedUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = wellFormedLength(text);
        if (length == 0) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

}  // namespace

std::optional<ArchiveEntry> readArchiveEntry(zip_t* archive, zip_uint64_t index) {
    const ZipLibrary& zip = zipLibrary();
    // libzip puts a Unicode Path field's name in place of the stored one when it reads the
    // directory, and refuses an archive whose flagged names are not UTF-8. A name that is
    // well-formed UTF-8 is kept as it is, control characters and all (libzip's own guess takes
    // those for IBM437); ZIP_FL_ENC_STRICT converts any other from IBM437. Only the name and the
    // attributes: a full zip_stat would also convert the entry's DOS time. IBM437 names come back
    // converted, so a name that is still not UTF-8 is one the archive calls UTF-8 (libzip's own
    // test lets overlong forms and surrogates pass).
    const char* name = zip.getName(archive, index, ZIP_FL_ENC_RAW);
    bool nameIsUtf8 = true;
    if (name != nullptr && !isWellFormedUtf8(name)) {
        name = zip.getName(archive, index, ZIP_FL_ENC_STRICT);
        nameIsUtf8 = name != nullptr && isWellFormedUtf8(name);
    }
    ArchiveEntry entry;
    if (name == nullptr ||
        zip.fileGetExternalAttributes(archive, index, 0, &entry.madeBy, &entry.attributes) != 0) {
        return std::nullopt;
    }
    entry.name = name;
    entry.nameIsUtf8 = nameIsUtf8;
    return entry;
}

namespace {

// The entry's name with "/" between its folders.
std::string entryPath(std::string_view name, zip_uint8_t madeBy) {
    std::string path(name);
    const bool windowsMaker =
        madeBy == ZIP_OPSYS_DOS || madeBy == ZIP_OPSYS_WINDOWS_NTFS || madeBy == ZIP_OPSYS_VFAT;
    if (windowsMaker && path.find('/') == std::string::npos) {
        std::replace(path.begin(), path.end(), '\\', '/');
    }
    return path;
}

// An entry made on Unix with a Unix mode is what its mode says: a regular file may carry the DOS
// folder bit too, and other tools unpack it as a file.
FolderSign signOf(std::string_view path, zip_uint8_t madeBy, zip_uint32_t attributes) {
    if (path.ends_with('/')) {
        return FolderSign::Name;
    }
    const bool folder = madeBy == ZIP_OPSYS_UNIX && (attributes >> 16) != 0
                            ? (attributes >> 28) == kUnixFolderType
                            : (attributes & kDosFolderAttribute) != 0;
    return folder ? FolderSign::Attributes : FolderSign::None;
}

EntryPlace placePath(std::string_view path, zip_uint8_t madeBy, zip_uint32_t attributes,
                     std::string_view prefix) {
    if (signOf(path, madeBy, attributes) != FolderSign::None) {
        return {};
    }
    // With a prefix, an entry belongs to it only as the prefix itself or below "prefix/": the bundle
    // "Foo.vst" must not take the entries of "Foo.vst3".
    std::string_view rest = path;
    if (!prefix.empty()) {
        if (!rest.starts_with(prefix)) {
            return {};
        }
        rest.remove_prefix(prefix.size());
        if (!rest.empty() && rest.front() != '/') {
            return {};
        }
    }
    std::optional<RelativeComponents> components = componentsOf(rest);
    if (!components) {
        return {std::nullopt, L"its name leaves the destination"};
    }
    if (components->empty()) {
        // A file named like the bundle ("Foo.vst3") is not its content: written, it would stand
        // where the bundle's folder goes.
        if (!prefix.empty() && rest.empty()) {
            return {std::nullopt, L"it names the bundle itself, not a file inside it"};
        }
        return {};
    }
    if (components->size() > kMaxEntryDepth) {
        return {std::nullopt, L"its name is nested too deeply"};
    }
    return {std::move(components), nullptr};
}

}  // namespace

EntryPlace placeEntry(const ArchiveEntry& entry, std::string_view prefix) {
    return placePath(entryPath(entry.name, entry.madeBy), entry.madeBy, entry.attributes, prefix);
}

FolderSign folderSign(const ArchiveEntry& entry) {
    return signOf(entryPath(entry.name, entry.madeBy), entry.madeBy, entry.attributes);
}

std::optional<std::string> entryTreePath(const ArchiveEntry& entry) {
    // Joined as it goes: the check of a whole archive runs this for every entry.
    const std::string path = entryPath(entry.name, entry.madeBy);
    std::string tree;
    tree.reserve(path.size());
    if (!eachComponent(path, [&](std::string_view component) {
            if (!tree.empty()) {
                tree += '/';
            }
            tree += component;
        })) {
        return std::nullopt;
    }
    return tree;
}

}  // namespace qm
