/*
 * Puts the message together in a fixed order, with the caller's detail last and unchanged after a
 * blank line.
 */
#include "app/fatal_error_text.h"

#include "sdk/src/common/util/support_email_address.h"

namespace qm {

std::wstring fatalErrorText(std::wstring_view detail) {
    std::wstring text = L"Quillmarsh Installer cannot continue, we are very sorry for the inconvenience.\n";
    text += L"Please contact ";
    text += supportEmailAddress();
    text += L" with the following information:\n\n";
    text += detail;
    return text;
}

}  // namespace qm
