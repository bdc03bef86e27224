// PluginPackage: what one release of the catalogue holds for one product: its package file, its
// factory-presets package, the additional-files packages it needs and the formats it offers.
#pragma once

#include <boost/container/flat_set.hpp>
#include <boost/container/small_vector.hpp>
#include <functional>
#include <string>

#include "engine/shared_text.h"

namespace qm {

struct PluginPackage {
    // A product needs few of each; these stay inside the record without an allocation of their own.
    using Names = boost::container::small_vector<SharedText, 2>;
    using Formats =
        boost::container::flat_set<SharedText, std::less<>, boost::container::small_vector<SharedText, 4>>;

    // The product package: a zip file under "files/releases/" on the server.
    std::wstring packageMac;
    // The factory-presets package; empty when the release has none.
    std::wstring packagePresets;
    // Names of additional-files packages, in index order; keys of the release's dependencies.
    Names dependencies;
    // Format identifiers, sorted, compared with InstallLocation::id.
    Formats formats;
};

}  // namespace qm
