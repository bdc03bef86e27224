#include "tests/support/fake_program.h"

#include <cstdlib>
#include <string>

namespace qm::test {

namespace {

// Appended piece by piece: `":" + std::string` inserts at the front, which g++ 12 at -O3 reports as
// an overlapping copy (-Wrestrict) that cannot happen.
std::string pathWithFirst(const boost::filesystem::path& folder) {
    std::string path = folder.string();
    if (const char* old = std::getenv("PATH")) {
        path += ':';
        path += old;
    }
    return path;
}

}  // namespace

FakeProgram::FakeProgram(std::string_view name, std::string_view script, unsigned mode)
    : program_(folder_.writeFile(name, script, mode)), path_("PATH", pathWithFirst(folder_.path())) {}

}  // namespace qm::test
