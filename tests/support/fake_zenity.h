// FakeZenity: a fake "zenity" first on PATH for the dialog tests. It records its arguments, prints
// the file "answer" and exits with the status in the file "status".
#pragma once

#include <string>
#include <vector>

#include "tests/support/fake_program.h"

namespace qm::test {

class FakeZenity {
  public:
    void answer(const std::string& output, int status) const;
    std::vector<std::string> arguments() const;

  private:
    FakeProgram fake_{"zenity",
                      "#!/bin/sh\n"
                      "dir=$(dirname \"$0\")\n"
                      "printf '%s\\n' \"$@\" > \"$dir/arguments\"\n"
                      "cat \"$dir/answer\"\n"
                      "exit $(cat \"$dir/status\")\n"};
};

}  // namespace qm::test
