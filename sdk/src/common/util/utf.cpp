/*
 * Converts text between wide strings and the UTF-8 and Latin-1 byte forms, each in a single pass
 * that keeps no state between calls. Bad input is not reported to the caller: decoding puts
 * kReplacementCharacter where a sequence breaks off, and encoding puts it in place of a unit that
 * is no scalar value. Decoding and encoding again therefore yields well-formed UTF-8, which
 * makeWellFormedUtf8 relies on.
 */
#include "sdk/src/common/util/utf.h"

#include <cstdint>

namespace qm {

namespace {

// Appends the UTF-8 form of a scalar value (the caller guarantees it is one).
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // Six-bit groups from the top down: U+20AC gives E2, 82, AC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool isScalarValue(std::uint32_t cp) {
    return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

}  // namespace

std::wstring utf8ToWide(std::string_view utf8) {
    std::wstring out;
    // Enough for any input, since each round consumes at least one byte and appends one character.
    out.reserve(utf8.size());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        // Unsigned, because a plain char may be negative from 0x80 up and would then pass the
        // ASCII test.
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        // The second byte's range excludes overlong forms, surrogates and values above U+10FFFF, so
        // every sequence that completes is a scalar value.
        int trail = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        std::uint32_t cp = 0;
        // C0 and C1 are left out: they could only begin overlong forms of ASCII.
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            // ED A0 80 would decode to the surrogate U+D800, so A0 must already fail here.
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            cp = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            out.push_back(kReplacementCharacter);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool complete = true;
        for (int k = 0; k < trail; ++k, ++j) {
            if (j >= n) {
                complete = false;
                break;
            }
            const auto byte = static_cast<unsigned char>(utf8[j]);
            if (byte < low || byte > high) {
                complete = false;
                break;
            }
            cp = (cp << 6) | (byte & 0x3F);
            // The narrowed range holds for the second byte only; later ones may be anything from
            // 80 to BF.
            low = 0x80;
            high = 0xBF;
        }
        // An incomplete sequence is replaced as one unit: its valid prefix is consumed, the byte that
        // broke it starts the next round.
        out.push_back(complete ? static_cast<wchar_t>(cp) : kReplacementCharacter);
        // E2 82 41 stops with j at 41, giving one U+FFFD and then "A".
        i = j;
    }
    return out;
}

std::string wideToUtf8(std::wstring_view text) {
    std::string out;
    // Only a first guess: a character beyond ASCII takes two to four bytes and the string grows.
    out.reserve(text.size());
    for (const wchar_t c : text) {
        const auto cp = static_cast<std::uint32_t>(c);
        appendUtf8(out, isScalarValue(cp) ? cp : static_cast<std::uint32_t>(kReplacementCharacter));
    }
    return out;
}

std::wstring latin1ToWide(std::string_view latin1) {
    std::wstring out;
    out.reserve(latin1.size());
    // Going through unsigned char keeps E9 at U+00E9 instead of sign-extending it.
    for (const char c : latin1)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace qm
