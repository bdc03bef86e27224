// The maker's support address, which error texts ask users to write to; a setting of the build
// (QM_SUPPORT_EMAIL).
#pragma once

#include <string_view>

namespace qm {

std::wstring_view supportEmailAddress() noexcept;

}  // namespace qm
