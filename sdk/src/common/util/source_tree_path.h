// The file names that the compiler records for error locations, made relative to the source tree, so
// that texts never show the build machine's folders.
#pragma once

#include <string_view>

namespace qm {

// A file name as this program's build wrote it, relative to the source tree: the checkout's folder
// (absolute) or the way from the build folder to it (relative, as a compiler cache may pass sources)
// is cut off. Any other path is returned as it is.
std::string_view sourceTreePath(std::string_view file);

}  // namespace qm
