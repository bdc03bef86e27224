/*
 * Looks up each edited row's format in the old table and stops at the first difference; formats
 * found only in the old table are never looked at.
 */
#include "frontend/install_locations_changed.h"

#include <algorithm>

#include "engine/configuration.h"

namespace qm {

bool installLocationsChanged(const Configuration& old, const Configuration& edited) {
    for (const InstallLocation& row : edited.locations) {
        const auto match = std::find_if(old.locations.begin(), old.locations.end(),
                                        [&](const InstallLocation& o) { return o.format == row.format; });
        if (match == old.locations.end())
            continue;
        // Paths are compared without touching the disk, so "/a/b" and "/a/./b" count as different.
        if (match->folder.compare(row.folder) != 0 || match->enabled != row.enabled)
            return true;
    }
    return false;
}

}  // namespace qm
