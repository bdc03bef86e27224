// chooseFolder: the modal folder chooser that FolderBrowseBox opens. The program's entry installs the
// desktop's chooser; tests install their own.
#pragma once

#include <functional>
#include <string>

namespace qm {

// (title, start folder) -> the chosen folder, or empty text when the user cancelled.
using FolderChooser = std::function<std::string(const std::wstring& title, const std::string& startFolder)>;

// Shows the installed chooser titled `title`, starting in startFolder when that is an existing folder,
// folders only, one choice; returns the chosen folder (UTF-8), or empty text when the user cancelled
// or no chooser could be shown (none is installed). Blocks until the chooser closes.
std::string chooseFolder(const std::wstring& title, const std::string& startFolder);

// Installs a chooser (empty: none) and returns the previous one.
FolderChooser setFolderChooser(FolderChooser chooser);

}  // namespace qm
