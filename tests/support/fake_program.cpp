#include "tests/support/fake_program.h"

#include <cstdlib>
#include <string>

namespace qm::test {

namespace {

std::string pathWithFirst(const boost::filesystem::path& folder) {
    const char* old = std::getenv("PATH");
    return folder.string() + (old != nullptr ? ":" + std::string(old) : std::string());
}

}  // namespace

FakeProgram::FakeProgram(std::string_view name, std::string_view script, unsigned mode)
    : program_(folder_.writeFile(name, script, mode)), path_("PATH", pathWithFirst(folder_.path())) {}

}  // namespace qm::test
