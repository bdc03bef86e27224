// The text of the "Fatal error" message box that the run sequence shows when an exception ends it.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// The title of the box.
inline constexpr std::wstring_view kFatalErrorTitle = L"Fatal error";

// "Quillmarsh Installer cannot continue, we are very sorry for the inconvenience.\nPlease contact " +
// the support address + " with the following information:\n\n" + detail.
std::wstring fatalErrorText(std::wstring_view detail);

}  // namespace qm
