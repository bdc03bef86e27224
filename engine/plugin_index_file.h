// The plug-in list written back to the data folder ("index.json"): the "plugins" array of the newest
// release, for other programs of the maker to read. The installer never reads it back.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string_view>

namespace qm {

// Paths::dataFolder / "index.json".
boost::filesystem::path pluginIndexPath();

// Writes {"plugins": plugins} to file, where plugins is well-formed JSON text (as the release index
// holds it): without white space, every number and literal (true, false, null) written as a JSON
// string, strings as they stand. A new file, readable and writable by everyone, renamed over the old
// one, so a link planted at file is replaced and never followed. Throws std::system_error when it
// cannot.
void writePluginIndex(const boost::filesystem::path& file, std::string_view plugins);

}  // namespace qm
