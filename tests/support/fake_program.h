// FakeProgram: a script of the test's own under a program's name, in a fresh folder put first on
// PATH while the object lives, so code that looks the program up in PATH finds the script. The
// script may keep its records in folder().
#pragma once

#include <boost/filesystem/path.hpp>
#include <string_view>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

class FakeProgram {
  public:
    FakeProgram(std::string_view name, std::string_view script, unsigned mode = 0755);

    const TempFolder& folder() const noexcept { return folder_; }
    const boost::filesystem::path& program() const noexcept { return program_; }

  private:
    TempFolder folder_;
    boost::filesystem::path program_;
    ScopedEnvironment path_;
};

}  // namespace qm::test
