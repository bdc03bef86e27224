/*
 * Joins the build's address literal to an empty wide literal, making it wide at compile time; the
 * view refers to static storage.
 */
#include "sdk/src/common/util/support_email_address.h"

#ifndef QM_SUPPORT_EMAIL
#error "QM_SUPPORT_EMAIL must be defined by the build"
#endif

namespace qm {

std::wstring_view supportEmailAddress() noexcept {
    return L"" QM_SUPPORT_EMAIL;
}

}  // namespace qm
