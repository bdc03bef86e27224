// WarningEcho: while one lives, every warning the program logs is also written to standard error as
// one line, "Warning: " and the text: an unattended run has no window to show what went wrong.
#pragma once

#include <string_view>

namespace qm {

class WarningEcho {
  public:
    WarningEcho() noexcept;
    ~WarningEcho();
    WarningEcho(const WarningEcho&) = delete;
    WarningEcho& operator=(const WarningEcho&) = delete;
};

// True while any WarningEcho lives. Any thread.
bool warningsEchoed() noexcept;

// Writes the warning's line when warningsEchoed(); logWarning calls it for every warning it writes.
void echoWarning(std::wstring_view text) noexcept;

}  // namespace qm
