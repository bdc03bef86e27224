// The folder of a test's source file, from __FILE__. A build whose compiler cache rewrites paths
// (CCACHE_BASEDIR) sees __FILE__ relative to the build folder, which lies three levels above the
// folder of the test helper programs.
#pragma once

#include <filesystem>

namespace qm::test {

inline std::filesystem::path sourceFolder(const char* file) {
    std::filesystem::path path(file);
    if (path.is_relative()) {
        path = std::filesystem::path(QM_TEST_BIN_DIR).parent_path().parent_path().parent_path() / path;
    }
    return path.lexically_normal().parent_path();
}

}  // namespace qm::test
