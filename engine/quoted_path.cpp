/*
 * Quotes a path for messages.
 */
#include "engine/quoted_path.h"

#include "sdk/src/common/util/utf.h"

namespace qm {

std::wstring quotedPathText(const boost::filesystem::path& path) {
    std::wstring text = L"\"";
    for (const wchar_t c : utf8ToWide(path.string())) {
        // Escaping '&' as well keeps the text unambiguous: a&"b gives "a&&&"b".
        if (c == L'"' || c == L'&') {
            text += L'&';
        }
        text += c;
    }
    return text + L"\"";
}

}  // namespace qm
