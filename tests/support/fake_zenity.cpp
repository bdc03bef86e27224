/*
 * Talks to the fake script through files in its folder: the answer is laid down before a run, the
 * arguments are read back after it.
 */
#include "tests/support/fake_zenity.h"

#include <fstream>

namespace qm::test {

void FakeZenity::answer(const std::string& output, int status) const {
    fake_.folder().writeFile("answer", output);
    fake_.folder().writeFile("status", std::to_string(status));
}

std::vector<std::string> FakeZenity::arguments() const {
    std::ifstream in((fake_.folder().path() / "arguments").string());
    std::vector<std::string> lines;
    // An argument that itself contains a newline comes back as several entries.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace qm::test
