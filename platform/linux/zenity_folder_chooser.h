// chooseFolderWithZenity: the desktop's folder chooser, "zenity --file-selection --directory" started
// with an argument vector and waited for. The program's entry installs it as the widgets' chooser.
#pragma once

#include <string>

namespace qm {

// Titled `title`, starting in startFolder when that is an existing folder, folders only, one choice;
// returns the chosen folder (UTF-8), or empty text when the user cancelled or zenity could not be
// shown. Blocks until the chooser closes.
std::string chooseFolderWithZenity(const std::wstring& title, const std::string& startFolder);

}  // namespace qm
