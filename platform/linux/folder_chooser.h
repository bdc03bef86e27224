// chooseFolder: the modal folder chooser. By default it runs "zenity --file-selection --directory"
// (started with an argument vector, waited for); tests and callers without a desktop inject their
// own chooser.
#pragma once

#include <functional>
#include <string>

namespace qm {

// (title, start folder) -> the chosen folder, or empty text when the user cancelled.
using FolderChooser = std::function<std::string(const std::wstring& title, const std::string& startFolder)>;

// Shows the chooser titled `title`, starting in startFolder when that is an existing folder, folders
// only, one choice; returns the chosen folder (UTF-8), or empty text when the user cancelled or no
// chooser could be shown. Blocks until the chooser closes.
std::string chooseFolder(const std::wstring& title, const std::string& startFolder);

// Injects a chooser (empty: back to zenity) and returns the previous injection.
FolderChooser setFolderChooser(FolderChooser chooser);

}  // namespace qm
