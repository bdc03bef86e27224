// showMessageBox: a modal alert with a title, a text and one button "Ok". Without a display (an
// unattended run, CI) the text goes to standard error and the log instead, and nothing waits.
#pragma once

#include <string>

namespace qm {

// Returns when the alert is closed, or at once without a display.
void showMessageBox(const std::wstring& title, const std::wstring& text);

}  // namespace qm
