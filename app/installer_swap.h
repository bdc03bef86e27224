// The file work of a self-update: a new installer copy is first staged complete in the data folder
// (unpacked from the archive or copied from the running bundle), then the installed copy is moved
// aside to "installer.old" ("Moving old version aside...") and the staged copy renamed into its place
// ("Copying new version..."). A failure at any step leaves the installed copy as it was: what was
// moved aside is put back and the staging folder removed.
#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>
#include <string_view>

#include "app/installer_locations.h"
#include "engine/zip_archive.h"

namespace qm {

// Removes what an earlier run left at path ("installer.old", the staging folder) with everything
// below it, never following a link. When anything is there, logs foundLine first; a failure is only
// logged. Never throws.
void removeLeftover(const boost::filesystem::path& path, std::wstring_view foundLine);

// Stages the archive's entries (bundle contents: "Contents/...") as a new copy in the staging folder,
// modes masked for code. False, with a warning and the staging folder removed, when the folder
// cannot be made or the archive is damaged. Never throws.
bool stageArchive(const ZipArchive& archive, const InstallerLocations& locations);

// Stages a copy of the bundle at source in the staging folder: links copied as links, no write bit
// for group or others anywhere. False, with a warning and the staging folder removed, on failure.
// Never throws.
bool stageBundleCopy(const boost::filesystem::path& source, const InstallerLocations& locations);

// Moves current (the installed copy found, when there is one) aside to "installer.old", logging
// "Moving old version aside...", then logs "Copying new version..." and renames the staged copy to
// locations.installed. On failure logs a warning, puts the moved copy back and removes the staging
// folder; returns false. Never throws.
bool putStagedCopyInPlace(const InstallerLocations& locations,
                          const std::optional<boost::filesystem::path>& current);

}  // namespace qm
