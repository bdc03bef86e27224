/*
 * Strips a build-time root from a path by trying two compiled-in prefixes in order; the first that
 * fits wins.
 */
#include "sdk/src/common/util/source_tree_path.h"

namespace qm {

std::string_view sourceTreePath(std::string_view file) {
    for (std::string_view const root :
         {std::string_view(QM_SOURCE_ROOT), std::string_view(QM_SOURCE_FROM_BUILD)}) {
        // The slash test keeps root "/a/src" from matching "/a/src2/x.cpp", and the size test
        // leaves a path that is just the root uncut.
        bool const below = !root.empty() && file.size() > root.size() + 1 && file.starts_with(root) &&
                           file[root.size()] == '/';
        if (below) {
            return file.substr(root.size() + 1);
        }
    }
    return file;
}

}  // namespace qm
