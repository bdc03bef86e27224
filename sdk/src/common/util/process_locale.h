// The process-wide locale used for case mapping, character classes and collation. It is made once,
// from the user's environment when possible; the process's global default locale stays "C".
#pragma once

#include <locale>
#include <string>
#include <string_view>

namespace qm {

// The process-wide locale, made at the first call (thread-safe): the native locale of the
// environment, else "en_US", else "C"; each failed step logs a warning.
const std::locale& processLocale();

// The locale that processLocale makes, from explicit names (tests).
std::locale chooseProcessLocale(const char* nativeName, const char* fallbackName);

// Every code unit through the locale's lower-case mapping.
std::wstring toLower(std::wstring_view text);
// One character through the locale's lower- or upper-case mapping.
wchar_t toLower(wchar_t c);
wchar_t toUpper(wchar_t c);

}  // namespace qm
