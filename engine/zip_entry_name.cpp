#include "engine/zip_entry_name.h"

#include <algorithm>

#include "engine/zip_library.h"
#include "sdk/src/common/util/path_text.h"

namespace qm {

namespace {

constexpr zip_uint32_t kDosFolderAttribute = 0x10;
constexpr zip_uint32_t kDosReadOnlyAttribute = 0x01;
// The file types a Unix mode's top four bits give a folder (S_IFDIR) and a link (S_IFLNK).
constexpr zip_uint32_t kUnixFolderType = 04;
constexpr zip_uint32_t kUnixLinkType = 012;
// The AtheOS maker, which libzip does not name.
constexpr zip_uint8_t kMadeByAtheOs = 30;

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
    entry.kind = entryKind(entry.name, entry.madeBy, entry.attributes);
    return entry;
}

namespace {

bool isWindowsMaker(zip_uint8_t madeBy) {
    return madeBy == ZIP_OPSYS_DOS || madeBy == ZIP_OPSYS_WINDOWS_NTFS || madeBy == ZIP_OPSYS_VFAT;
}

// Whether the name, with "\" read as a Windows maker's separator, ends with one.
bool endsWithSeparator(std::string_view name, zip_uint8_t madeBy) {
    if (name.ends_with('/')) {
        return true;
    }
    return isWindowsMaker(madeBy) && name.ends_with('\\') && name.find('/') == std::string_view::npos;
}

// Whether a reader that takes the upper half of an MS-DOS maker's attributes for a Unix mode where
// its owner bits fit the DOS bits (read-only, folder) takes them so here.
bool dosUpperHalfIsAUnixMode(zip_uint32_t attributes) {
    const zip_uint32_t owner = 0400 | ((attributes & kDosReadOnlyAttribute) == 0 ? 0200 : 0) |
                               ((attributes & kDosFolderAttribute) != 0 ? 0100 : 0);
    return ((attributes >> 16) & 0700) == owner;
}

}  // namespace

EntryKind entryKind(std::string_view name, zip_uint8_t madeBy, zip_uint32_t attributes) {
    if (endsWithSeparator(name, madeBy)) {
        return EntryKind::Folder;
    }
    const zip_uint32_t type = attributes >> 28;
    switch (madeBy) {
        case ZIP_OPSYS_UNIX:
            // A regular file may carry the DOS folder bit too: its mode decides.
            if (type == kUnixFolderType) {
                return EntryKind::AttributeFolder;
            }
            return type == kUnixLinkType ? EntryKind::Link : EntryKind::File;
        case ZIP_OPSYS_DOS:
            if ((attributes & kDosFolderAttribute) != 0) {
                return EntryKind::AttributeFolder;
            }
            return type == kUnixLinkType && dosUpperHalfIsAUnixMode(attributes) ? EntryKind::DisputedLink
                                                                                : EntryKind::File;
        case ZIP_OPSYS_OPENVMS:
        case ZIP_OPSYS_ATARI_ST:
        case ZIP_OPSYS_BEOS:
        case kMadeByAtheOs:
            return type == kUnixLinkType ? EntryKind::DisputedLink : EntryKind::File;
        default:
            return EntryKind::File;
    }
}

std::optional<std::string> entryPlace(const ArchiveEntry& entry) {
    // Joined as it goes: the check of a whole archive runs this for every entry.
    const bool backslashes = isWindowsMaker(entry.madeBy) && entry.name.find('/') == std::string::npos;
    std::string path = entry.name;
    if (backslashes) {
        std::replace(path.begin(), path.end(), '\\', '/');
    }
    std::string place;
    place.reserve(path.size());
    if (!eachComponent(path, [&](std::string_view component) {
            if (!place.empty()) {
                place += '/';
            }
            place += component;
        })) {
        return std::nullopt;
    }
    return place;
}

const char* placeDamage(const ArchiveEntry& entry, const std::optional<std::string>& place,
                        std::string_view prefix) {
    if (!place) {
        return "its name has a \"..\" component";
    }
    const auto under = [&](std::string_view at) {
        return prefix.empty() ||
               (at.starts_with(prefix) && (at.size() == prefix.size() || at[prefix.size()] == '/'));
    };
    // bsdtar reads "\" as a separator in any maker's name that holds no "/"; unzip and Python's
    // zipfile keep it as a character but from a Windows maker.
    if (!isWindowsMaker(entry.madeBy) && entry.name.find('\\') != std::string::npos &&
        entry.name.find('/') == std::string::npos) {
        ArchiveEntry separated = entry;
        separated.madeBy = ZIP_OPSYS_WINDOWS_NTFS;
        const std::optional<std::string> other = entryPlace(separated);
        if (!other || under(*other)) {
            return "its name holds a \"\\\", which readers take for a separator or a character";
        }
    }
    if (!under(*place)) {
        return nullptr;
    }
    std::string_view rest = *place;
    rest.remove_prefix(std::min(rest.size(), prefix.empty() ? 0 : prefix.size() + 1));
    if (isFolder(entry.kind)) {
        // Folders come into being as the parents of files and links, but one too deep is damage too.
        const bool tooDeep = !rest.empty() && static_cast<std::size_t>(std::count(rest.begin(), rest.end(),
                                                                                  '/')) >= kMaxEntryDepth;
        return tooDeep ? "its name is nested too deeply" : nullptr;
    }
    if (rest.empty()) {
        // Written, it would stand where the bundle's folder goes.
        return prefix.empty() ? "it names the folder it is unpacked into, not a file inside it"
                              : "it names the bundle itself, not a file inside it";
    }
    if (static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '/')) > kMaxEntryDepth) {
        return "its name is nested too deeply";
    }
    return nullptr;
}

EntryPlace placeEntry(const ArchiveEntry& entry, std::string_view prefix) {
    const std::optional<std::string> place = entryPlace(entry);
    if (const char* damage = placeDamage(entry, place, prefix)) {
        return {std::nullopt, damage};
    }
    if (isFolder(entry.kind)) {
        return {};
    }
    const std::optional<std::string_view> rest = placeBelow(*place, prefix);
    if (!rest) {
        return {};
    }
    RelativeComponents components;
    eachComponent(*rest, [&](std::string_view component) { components.emplace_back(component); });
    return {std::move(components), nullptr};
}

std::optional<std::string_view> placeBelow(std::string_view place, std::string_view prefix) {
    if (prefix.empty()) {
        return place.empty() ? std::nullopt : std::optional<std::string_view>(place);
    }
    if (!place.starts_with(prefix) || place.size() <= prefix.size() + 1 || place[prefix.size()] != '/') {
        return std::nullopt;
    }
    return place.substr(prefix.size() + 1);
}

}  // namespace qm
