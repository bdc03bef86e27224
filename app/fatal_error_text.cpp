#include "app/fatal_error_text.h"

#ifndef QM_SUPPORT_EMAIL
#error "QM_SUPPORT_EMAIL must be defined by the build"
#endif

namespace qm {

std::wstring_view supportEmailAddress() noexcept {
    return L"" QM_SUPPORT_EMAIL;
}

std::wstring fatalErrorText(std::wstring_view detail) {
    std::wstring text = L"Quillmarsh Installer cannot continue, we are very sorry for the inconvenience.\n";
    text += L"Please contact ";
    text += supportEmailAddress();
    text += L" with the following information:\n\n";
    text += detail;
    return text;
}

}  // namespace qm
