#include "sdk/src/common/util/control_character_escape.h"

#include <cstdio>

namespace qm {
namespace {

bool needsEscape(wchar_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::wstring escapeControlCharacters(std::wstring_view text) {
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t c : text) {
        if (!needsEscape(c)) {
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
