// Words from another process made safe for one log line, each escaped as escapeControlCharacters
// does (which this header brings along for its callers).
#pragma once

#include <string>
#include <vector>

#include "sdk/src/common/util/control_character_escape.h"

namespace qm {

// formatWordList of the words, each escaped.
std::wstring formatEscapedWordList(const std::vector<std::wstring>& words);

}  // namespace qm
