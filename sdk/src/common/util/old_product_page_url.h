// The maker's page of the discontinued "qWm Vorn" product, where its own installer is offered.
#pragma once

#include <string_view>

namespace qm {

std::wstring_view oldProductPageUrl() noexcept;

}  // namespace qm
