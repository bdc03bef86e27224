// The plug-in list written back to the data folder ("index.json"): the "plugins" array of the newest
// release, for other programs of the maker to read. The installer never reads it back.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/property_tree/ptree_fwd.hpp>

namespace qm {

// Paths::dataFolder / "index.json".
boost::filesystem::path pluginIndexPath();

// Writes {"plugins": plugins} as JSON without indentation (every scalar as a string) to file: a new
// file, readable and writable by everyone, renamed over the old one, so a link planted at file is
// replaced and never followed. Throws std::system_error (or the JSON writer's error) when it cannot.
void writePluginIndex(const boost::filesystem::path& file, const boost::property_tree::ptree& plugins);

}  // namespace qm
