// What the "relax" command leaves alone while it opens a data-folder tree to everyone: code and files
// whose protection matters more than sharing them (bundles, the session, the server override, the
// self-updater's download and staging files, private folders of installs under way, and the files of the
// download cache).
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <optional>
#include <string_view>

namespace qm {

// The folder in the data folder into which the self-updater unpacks a new installer copy before
// renaming it into place.
inline constexpr std::string_view kUpdaterStagingFolderName = "installer.staging";

// For path, an entry of the tree opened from relaxedFolder and held open as `entry` (an O_PATH
// descriptor will do): true for a bundle (a folder holding "Contents/Info.plist"), for an entry named
// "session", "server.txt", "installer.update", "installer.update.part", "installer.update.meta",
// "installer.old" or kUpdaterStagingFolderName, for a private folder below relaxedFolder
// (isPrivateFolder of what `entry` holds, whatever its name; one that cannot be told counts) or
// another account's folder closed to all but its owner under an install's private name, with all
// it holds, and for anything but a folder below relaxedFolder / kDownloadCacheFolderName: a cached copy
// is trusted only while nobody else can write it, so it keeps the mode its writer gave it, while the
// cache folders stay open for every account's downloads. Never throws.
bool isLeftAloneByRelax(const boost::filesystem::path& relaxedFolder, const boost::filesystem::path& path,
                        int entry, bool isFolder, std::optional<uid_t> servedUser = std::nullopt);

}  // namespace qm
