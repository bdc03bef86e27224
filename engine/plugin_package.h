// PluginPackage: what one release of the catalogue holds for one product: its package file, its
// factory-presets package, the additional-files packages it needs and the formats it offers.
#pragma once

#include "engine/compact_text.h"
#include "engine/shared_list.h"
#include "engine/shared_text.h"

namespace qm {

struct PluginPackage {
    // A product's lists repeat release after release: its releases share one block of each.
    using Names = SharedList<SharedText>;
    using Formats = SharedSet<SharedText>;

    // The product package: a zip file under "files/releases/" on the server. The file names are held
    // compact, as the catalogue's UTF-8, for the thousands of packages a catalogue lists.
    CompactText packageMac;
    // The factory-presets package; empty when the release has none.
    CompactText packagePresets;
    // Names of additional-files packages, in index order; keys of the release's dependencies.
    Names dependencies;
    // Format identifiers, sorted, compared with InstallLocation::id.
    Formats formats;
};

}  // namespace qm
