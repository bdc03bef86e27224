// The one way a command's words appear in log lines and messages: "[" + words joined by ", " + "]".
#pragma once

#include <string>
#include <vector>

namespace qm {

// "[a, b, c]"; "[]" for no words. Words are written as they are, without quotes.
std::wstring formatWordList(const std::vector<std::wstring>& words);

}  // namespace qm
