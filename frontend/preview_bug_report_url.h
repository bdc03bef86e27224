// The mail link of a preview release's notice: a bug report to the support address whose subject
// names the preview and the system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// "mailto:" + the support address + "?subject=" + the subject "Bug Report from Quillmarsh Installer -
// Preview Version " + the version + " - " + systemName, percent-encoded: blanks, and also '%', '&',
// '#', '=' and '+', which would otherwise end the subject or start another header field.
std::wstring previewBugReportUrl(std::uint32_t version, std::wstring_view systemName);

}  // namespace qm
