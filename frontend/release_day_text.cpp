#include "frontend/release_day_text.h"

#include <ctime>

#include "sdk/src/common/util/utf.h"

namespace qm {

std::wstring releaseDayText(std::int32_t day) {
    // Every 32-bit day count fits a 64-bit time_t and a 32-bit tm_year.
    const std::time_t seconds = std::time_t(day) * 86400;
    std::tm calendar{};
    if (!::gmtime_r(&seconds, &calendar))
        return {};
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d", &calendar);
    return latin1ToWide(std::string_view(text, length));
}

}  // namespace qm
