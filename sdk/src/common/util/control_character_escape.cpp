/*
 * Walks the text once, copying ordinary characters and replacing those that isLineControl picks
 * out, with short forms for line feed, carriage return and tab and a numeric form for the others.
 */
#include "sdk/src/common/util/control_character_escape.h"

#include <cstdio>

namespace qm {
namespace {

bool isBidiControl(wchar_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

bool isLineControl(wchar_t c) noexcept {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || isBidiControl(c);
}

std::wstring escapeControlCharacters(std::wstring_view text) {
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t c : text) {
        if (!isLineControl(c)) {
            escaped += c;
        } else if (c == L'\n') {
            escaped += L"\\n";
        } else if (c == L'\r') {
            escaped += L"\\r";
        } else if (c == L'\t') {
            escaped += L"\\t";
        } else {
            wchar_t code[16];
            std::swprintf(code, sizeof code / sizeof code[0], L"\\u{%X}", static_cast<unsigned>(c));
            escaped += code;
        }
    }
    return escaped;
}

}  // namespace qm
