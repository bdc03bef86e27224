// ReleaseIndex: the release index ("files/releases/index.json") read into the catalogue: the releases,
// one Plugin per product id, and the plug-in list of the newest release that is written back to the
// data folder.
#pragma once

#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/plugin.h"
#include "engine/release.h"

namespace qm {

struct ReleaseIndex {
    // Sorted stably by version, highest first.
    std::vector<Release> releases;
    // One per product id, built from the first package entry of the id, in order of first appearance.
    std::vector<boost::shared_ptr<Plugin>> plugins;
    // The "plugins" array of the first release entry with the highest version above 0 (previews
    // included); nothing when no such entry has one.
    std::optional<boost::property_tree::ptree> newestPlugins;

    // Reads JSON text. Throws the JSON reader's error for text that is not JSON, the property-tree
    // error for a release entry without "version", "date" or "notes", and std::invalid_argument or
    // std::out_of_range for a version or date that does not read as a decimal integer of its range.
    // A package entry that fails is skipped for its release only; what it did before failing stays
    // done (a plug-in made, a release version recorded).
    static ReleaseIndex read(std::string_view json);
};

}  // namespace qm
