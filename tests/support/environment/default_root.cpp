// Linked into every test program: a test program run on its own (not by ctest, which sets the root)
// still keeps every system location inside the build's default test root, so nothing a test logs or
// writes reaches the real data folder, plug-in folders, lock or pipes. Set before main, while the
// program has one thread.
#include <cstdlib>
#include <cstring>

namespace {

const bool defaultRoot = [] {
    const char* root = std::getenv("QUILLMARSH_ROOT");
    // An empty value or "/" means no root at all.
    if (root == nullptr || root[0] == '\0' || std::strcmp(root, "/") == 0)
        ::setenv("QUILLMARSH_ROOT", QM_DEFAULT_TEST_ROOT, 1);
    return true;
}();

}  // namespace
