/*
 * Converts the text to UTF-8 and escapes it byte by byte, so one character outside ASCII yields
 * several escapes.
 */
#include "net/url_encode.h"

#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

// Plain ASCII ranges keep the result independent of the locale.
bool isUnreserved(unsigned char byte) {
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
        return true;
    }
    switch (byte) {
        case '!':
        case '(':
        case ')':
        case '*':
        case '-':
        case '.':
        case '_':
        case '~':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::wstring urlEncode(std::wstring_view text) {
    static constexpr wchar_t kHexDigits[] = L"0123456789abcdef";
    std::wstring encoded;
    for (const char c : wideToUtf8(text)) {
        // As a signed char, a byte from 0x80 up would be negative and give a wrong table index.
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            encoded.push_back(static_cast<wchar_t>(byte));
        } else {
            encoded.push_back(L'%');
            // High half first: "é" is the bytes C3 A9 and becomes "%c3%a9"; a space becomes "%20",
            // not "+".
            encoded.push_back(kHexDigits[byte >> 4]);
            encoded.push_back(kHexDigits[byte & 0x0F]);
        }
    }
    return encoded;
}

}  // namespace qm
