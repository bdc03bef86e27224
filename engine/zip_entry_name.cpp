#include "engine/zip_entry_name.h"

#include <algorithm>

namespace qm {

namespace {

// Deeper names only come from hostile archives; each level holds one open folder while unpacking.
constexpr std::size_t kMaxDepth = 256;
constexpr zip_uint32_t kDosFolderAttribute = 0x10;

// Splits the part of an entry name below the destination into components; "" and "." vanish.
// Nothing when a ".." component would climb out.
std::optional<RelativeComponents> componentsOf(std::string_view rest) {
    RelativeComponents components;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (component == "..") {
            return std::nullopt;
        }
        if (!component.empty() && component != ".") {
            components.emplace_back(component);
        }
    }
    return components;
}

}  // namespace

std::string entryPath(std::string_view rawName, zip_uint8_t madeBy) {
    std::string path(rawName);
    const bool windowsMaker =
        madeBy == ZIP_OPSYS_DOS || madeBy == ZIP_OPSYS_WINDOWS_NTFS || madeBy == ZIP_OPSYS_VFAT;
    if (windowsMaker && path.find('/') == std::string::npos) {
        std::replace(path.begin(), path.end(), '\\', '/');
    }
    return path;
}

EntryPlace placeEntry(std::string_view path, zip_uint32_t attributes, std::string_view prefix) {
    if (path.ends_with('/') || (attributes & kDosFolderAttribute) != 0) {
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
    if (components->empty() && (!rest.empty() || prefix.empty())) {
        return {};  // it names no file: only the bundle's own name may stand for the destination
    }
    if (components->size() > kMaxDepth) {
        return {std::nullopt, L"its name is nested too deeply"};
    }
    return {std::move(components), nullptr};
}

}  // namespace qm
