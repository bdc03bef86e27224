// PluginPackage: what one release of the catalogue holds for one product: its package file, its
// factory-presets package, the additional-files packages it needs and the formats it offers.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace qm {

struct PluginPackage {
    // The product package: a zip file under "files/releases/" on the server.
    std::wstring packageMac;
    // The factory-presets package; empty when the release has none.
    std::wstring packagePresets;
    // Names of additional-files packages, in index order; keys of the release's dependencies.
    std::vector<std::wstring> dependencies;
    // Format identifiers, compared with InstallLocation::id.
    std::set<std::wstring> formats;
};

}  // namespace qm
