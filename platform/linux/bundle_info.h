// BundleInfo: what the program reads from a bundle's "Contents/Info.plist": name, product id,
// packed version and executable name.
#pragma once

#include <plist/plist.h>

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

struct BundleInfo {
    std::wstring name;          // "CFBundleName"
    std::wstring productId;     // "ProductId"
    std::uint32_t version = 0;  // "CFBundleShortVersionString" packed by parseVersion; 0 when absent
    std::wstring executable;    // "CFBundleExecutable"

    // Parses property-list text (XML, or the binary form in its bytes); the empty record when it
    // does not parse, is not a dictionary, or is XML holding a NUL byte.
    static BundleInfo fromPlistText(std::wstring_view text);
    // Reads the entries of a dictionary node; the empty record for null or a non-dictionary.
    static BundleInfo fromDictionary(plist_t dictionary);
    // Reads bundle / "Contents/Info.plist" (XML or binary); the empty record when it is missing,
    // unreadable or does not parse.
    static BundleInfo fromBundle(const boost::filesystem::path& bundle);
};

}  // namespace qm
