// Release: one release of the catalogue: its packed version and day, its notes, whether it is a
// preview, the additional-files packages it maps and what it holds for each product.
#pragma once

#include <boost/container/flat_map.hpp>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/plugin_package.h"
#include "engine/shared_text.h"

namespace qm {

struct Release {
    // Packed major << 16 | minor << 8 | patch, compared as an unsigned number.
    std::uint32_t version = 0;
    // Days since 1970-01-01 (negative before it).
    std::int32_t day = 0;
    // As the catalogue gives them, shared by every copy of the release.
    SharedUtf8Text notes;
    // Name of an additional-files package -> its package file name, sorted by name.
    boost::container::flat_map<SharedText, std::wstring, std::less<>> dependencies;
    // Product id -> what this release holds for that product, sorted by id.
    boost::container::flat_map<SharedText, PluginPackage, std::less<>> packages;
    bool preview = false;
};

// The day of a release time given in seconds since 1970-01-01 00:00 UTC: the floor of seconds / 86400,
// so the second before the epoch is day -1. Throws std::out_of_range when the day does not fit.
std::int32_t releaseDayFromSeconds(std::int64_t seconds);

}  // namespace qm
