/*
 * Derives the updater's paths from the data folder and tells which installed copy is present.
 */
#include "app/installer_locations.h"

#include <sys/stat.h>

#include <string>

#include "engine/relax_exclusions.h"
#include "sdk/src/common/util/paths.h"

namespace qm {

InstallerLocations::InstallerLocations(const Paths& paths)
    : installed(installerAppPath(paths)),
      legacy(legacyInstallerAppPath(paths)),
      old(paths.dataFolder / "installer.old"),
      staging(paths.dataFolder / std::string(kUpdaterStagingFolderName)),
      update(paths.dataFolder / "installer.update"),
      updateMeta(paths.dataFolder / "installer.update.meta") {}

std::optional<boost::filesystem::path> InstallerLocations::findInstalledCopy() const {
    // The current name is tried first, so it wins when both exist.
    if (existsNoFollow(installed)) {
        return installed;
    }
    if (existsNoFollow(legacy)) {
        return legacy;
    }
    return std::nullopt;
}

bool existsNoFollow(const boost::filesystem::path& path) noexcept {
    struct stat info {};
    // lstat does not follow links, so a dangling link counts as existing. Any error, such as a
    // folder that may not be searched, reads as absent.
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace qm
