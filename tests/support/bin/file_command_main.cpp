// file_command WORD...: runs one file command (executeCommand) in a process of its own, so that tests
// can run it as another user (run_as_user.h). Prints the result code on the first line and the error
// text after it; exit status 0 whenever the command ran.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/file_commands.h"
#include "sdk/src/common/util/utf.h"

int main(int argc, char** argv) {
    qm::CommandWords words;
    for (int i = 1; i < argc; ++i) {
        words.push_back(qm::utf8ToWide(argv[i]));
    }
    std::wstring errorText;
    const qm::CommandResult result = qm::executeCommand(words, errorText);
    std::printf("%d\n%s", static_cast<int>(result), qm::wideToUtf8(errorText).c_str());
    return 0;
}
