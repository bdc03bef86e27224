// runZenity: runs the desktop's "zenity" chooser with an argument vector (never a shell) and waits
// for its answer.
#pragma once

#include <string>
#include <vector>

namespace qm {

// The chosen path without its line feed, or empty text when the user cancelled, zenity could not be
// started or answered more than a path's worth of text. A zenity that cannot be started, or that
// ends with an error rather than a choice or a cancel, is logged as a warning.
std::string runZenity(const std::vector<std::string>& arguments);

}  // namespace qm
