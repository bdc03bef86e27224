/*
 * Both functions walk the text once: one puts the escape before each mark-up character, the other
 * turns line breaks and tabs into spaces.
 */
#include "ui/widgets/label_markup.h"

namespace qm {

std::wstring escapeMarkup(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        if (isMarkupSpecial(c)) {
            out += kMarkupEscape;
        }
        out += c;
    }
    return out;
}

std::wstring oneLineText(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // The return is skipped and the line feed after it writes the space, so "a\r\nb" becomes
        // "a b".
        if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
            continue;
        }
        const bool breaks = c == L'\n' || c == L'\r' || c == L'\t' || c == L'\v' || c == L'\f' ||
                            c == L'\u0085' || c == L'\u2028' || c == L'\u2029';
        out += breaks ? L' ' : c;
    }
    return out;
}

}  // namespace qm
