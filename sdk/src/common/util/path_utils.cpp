/*
 * Path helpers that count the levels above a path and express one path relative to another, with
 * an empty path as the answer on failure.
 */
#include "sdk/src/common/util/path_utils.h"

#include <boost/filesystem/operations.hpp>

namespace qm {
namespace fs = boost::filesystem;

// "/a/b" gives 2 ("/a" and "/"), "a/b" gives 1 and an empty path 0.
unsigned countPathComponents(const fs::path& path) {
    unsigned count = 0;
    for (fs::path p = path.parent_path(); !p.empty(); p = p.parent_path()) {
        ++count;
        // "/" is its own parent's root: stop instead of looping.
        if (p == p.root_path())
            break;
    }
    return count;
}

fs::path relativePath(const fs::path& base, const fs::path& path, bool insideOnly) {
    try {
        boost::system::error_code error;
        fs::path result = fs::relative(path.lexically_normal(), base.lexically_normal(), error);
        if (error)
            return {};
        // Compares the whole first component, so a folder named "..x" still counts as inside.
        if (insideOnly && !result.empty() && *result.begin() == "..")
            return {};
        return result;
    } catch (...) {
        return {};
    }
}

}  // namespace qm
