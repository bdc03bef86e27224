// The program's own version text, shown in error details and reports.
#pragma once

#include <string_view>

namespace qm {

inline constexpr std::string_view kProgramVersionText = "2.2.2";

}  // namespace qm
