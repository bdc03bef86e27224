// Small operations on wide text used everywhere: prefix and suffix tests, trimming, splitting and
// joining.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// True when text begins with prefix, code unit for code unit; an empty prefix always matches.
bool startsWith(std::wstring_view text, std::wstring_view prefix);
bool startsWith(std::string_view text, std::string_view prefix);

// True when text ends with suffix, code unit for code unit; an empty suffix always matches.
bool endsWith(std::wstring_view text, std::wstring_view suffix);
bool endsWith(std::string_view text, std::string_view suffix);

// A line cut at its line feed, without the carriage return of a CR LF break.
std::string_view withoutCarriageReturn(std::string_view line);

// True for the characters trim removes: tab, line feed, carriage return, space, U+1680, U+180E,
// U+2000-U+2006, U+2008, U+200A, U+205F and U+3000 (not U+00A0, U+2007, U+2009, VT or FF).
bool isTrimmableSpace(wchar_t c);

// The text without trimmable white space at either end.
std::wstring trim(std::wstring_view text);

// Cuts text at every separator: n separators give n + 1 parts (an empty text gives one empty
// part). Parts are trimmed when trimParts is set; then empty parts are left out when dropEmpty is.
std::vector<std::wstring> split(std::wstring_view text, wchar_t separator, bool trimParts = false,
                                bool dropEmpty = false);

// The parts with separator between neighbours; empty text for no parts.
std::wstring join(const std::vector<std::wstring>& parts, std::wstring_view separator);

}  // namespace qm
