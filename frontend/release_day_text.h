// The calendar date of a release day, as the release notes show it.
#pragma once

#include <cstdint>
#include <string>

namespace qm {

// "YYYY-MM-DD" of day x 86400 seconds after 1970-01-01 00:00 UTC; day -1 is 1969-12-31.
std::wstring releaseDayText(std::int32_t day);

}  // namespace qm
