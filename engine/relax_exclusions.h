// What the "relax" command leaves alone while it opens a data-folder tree to everyone: code and files
// whose protection matters more than sharing them (bundles, the session, the server override and
// the self-updater's download and staging files).
#pragma once

#include <boost/filesystem/path.hpp>
#include <string_view>

namespace qm {

// The folder in the data folder into which the self-updater unpacks a new installer copy before
// renaming it into place.
inline constexpr std::string_view kUpdaterStagingFolderName = "installer.staging";

// True for a bundle (a folder holding "Contents/Info.plist"), and for an entry named "session",
// "server.txt", "installer.update", "installer.update.part", "installer.update.meta",
// "installer.old" or kUpdaterStagingFolderName. Never throws.
bool isLeftAloneByRelax(const boost::filesystem::path& path);

}  // namespace qm
