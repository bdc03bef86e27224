// logInfoText: one info log line made of a narrow prefix (its bytes taken as they are) followed by
// wide text; the request tasks log their "HTTP request: " lines with it.
#pragma once

#include <string_view>

namespace qm {

// Writes prefix + text through logInfo. Each byte of the prefix becomes the character of the same
// value (no UTF-8 decoding). Has no failure of its own.
void logInfoText(std::string_view prefix, std::wstring_view text);

}  // namespace qm
