/*
 * Picks one locale by trying names in turn and runs the case mappings through its ctype facet, so
 * they follow the user's environment while the global locale stays untouched.
 */
#include "sdk/src/common/util/process_locale.h"

#include <stdexcept>

#include "sdk/src/common/util/logging.h"

namespace qm {

std::locale chooseProcessLocale(const char* nativeName, const char* fallbackName) {
    try {
        // std::locale throws runtime_error for a name the system does not know, which moves the
        // choice on to the next candidate.
        return std::locale(nativeName);
    } catch (const std::runtime_error&) {
        logWarning(L"Could not use native environment locale.");
    }
    try {
        return std::locale(fallbackName);
    } catch (const std::runtime_error&) {
        logWarning(L"Could not use fallback en_US locale.");
    }
    return std::locale::classic();
}

const std::locale& processLocale() {
    static const std::locale locale = chooseProcessLocale("", "en_US");
    return locale;
}

std::wstring toLower(std::wstring_view text) {
    std::wstring result(text);
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(processLocale());
    // Maps in place, one code unit to one, so the length never changes.
    ctype.tolower(result.data(), result.data() + result.size());
    return result;
}

wchar_t toLower(wchar_t c) {
    return std::use_facet<std::ctype<wchar_t>>(processLocale()).tolower(c);
}

wchar_t toUpper(wchar_t c) {
    return std::use_facet<std::ctype<wchar_t>>(processLocale()).toupper(c);
}

}  // namespace qm
