// chooseFile: the modal file chooser for opening or saving one file, "zenity --file-selection"
// started with an argument vector and waited for.
#pragma once

#include <string>

namespace qm {

struct FileDialogRequest {
    bool save = false;
    std::wstring title;
    // Saving: the name the chooser proposes.
    std::wstring fileName;
    // A file name extension without the dot ("zip"); empty: any file.
    std::wstring fileType;
};

// The chosen path (UTF-8), or empty text when the user cancelled or no chooser could be shown. An
// extension that is not plain letters, digits, "_", "-" or "+" is not offered as a filter. Blocks
// until the chooser closes.
std::string chooseFile(const FileDialogRequest& request);

}  // namespace qm
