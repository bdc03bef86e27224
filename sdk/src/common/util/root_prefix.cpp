/*
 * Reads the root prefix from the environment and puts it in front of absolute locations.
 */
#include "sdk/src/common/util/root_prefix.h"

#include <cstdlib>

namespace qm {

std::string rootPrefix() {
    const char* value = std::getenv(kRootPrefixVariable);
    std::string root = value ? value : "";
    // "/srv/r//" becomes "/srv/r" and "/" becomes empty; the absolute text brings its own leading
    // slash.
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    return root;
}

std::string rootedText(std::string_view absolute) {
    if (absolute.empty() || absolute.front() != '/')
        return std::string(absolute);
    return rootPrefix() + std::string(absolute);
}

boost::filesystem::path rootedPath(std::string_view absolute) {
    return boost::filesystem::path(rootedText(absolute));
}

}  // namespace qm
