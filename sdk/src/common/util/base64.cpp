/*
 * Encodes three bytes at a time into four characters, then pads a remainder of one or two bytes;
 * the text overload only reinterprets its bytes.
 */
#include "sdk/src/common/util/base64.h"

namespace qm {

std::wstring base64Encode(std::span<const unsigned char> bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::wstring out;
    // Counts a started group as a whole one: 4 bytes give 6 / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(kAlphabet[(group >> 6) & 63]);
        out.push_back(kAlphabet[group & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest != 0) {
        // Absent bytes count as zero bits: the single byte 0xFF gives indexes 63 and 48, so
        // "/w==".
        const unsigned group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(group >> 6) & 63] : L'=');
        out.push_back(L'=');
    }
    return out;
}

std::wstring base64Encode(std::string_view bytes) {
    // Viewed as unsigned, so bytes above 127 are not sign-extended by the shifts.
    return base64Encode(
        std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

}  // namespace qm
