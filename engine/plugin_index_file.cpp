#include "engine/plugin_index_file.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

#include "sdk/src/common/util/atomic_file_writer.h"
#include "sdk/src/common/util/paths.h"

namespace qm {

namespace {

// Shared by the user's process and the elevated command process, like every data file.
constexpr mode_t kPluginIndexFileMode = 0666;

}  // namespace

boost::filesystem::path pluginIndexPath() {
    return Paths::get().dataFolder / "index.json";
}

void writePluginIndex(const boost::filesystem::path& file, const boost::property_tree::ptree& plugins) {
    boost::property_tree::ptree root;
    root.push_back(boost::property_tree::ptree::value_type("plugins", plugins));
    std::ostringstream out;
    boost::property_tree::write_json(out, root, false);
    writeFileAtomically(file, out.str(), kPluginIndexFileMode);
}

}  // namespace qm
