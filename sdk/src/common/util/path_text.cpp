/*
 * Converts between path bytes and wide text by walking the input and treating well-formed
 * sequences and stray bytes differently. The UTF-8 check decides which bytes are decoded and which
 * are escaped one at a time; the way back copies ordinary stretches through the encoder and turns
 * each escape into its single byte.
 */
#include "sdk/src/common/util/path_text.h"

#include <cstdint>

#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

constexpr std::uint32_t kEscapeBase = 0xDC00;

}  // namespace

std::size_t wellFormedLength(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 could only start overlong forms, so they fall through to 0, as do stray
    // continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed bounds hold for the second byte only: after 0xE0 they shut out overlong
        // forms, after 0xED surrogates, after 0xF4 values past U+10FFFF.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (bytes.size() < length) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(bytes[k]);
        if (byte < low || byte > high) {
            return 0;
        }
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

std::wstring pathBytesToWide(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t n = wellFormedLength(bytes.substr(i));
        if (n == 0) {
            // A stray 0xFF becomes 0xDC00 + 0xFF = U+DCFF. Only this byte is skipped, so decoding
            // resumes at the next one.
            out.push_back(static_cast<wchar_t>(kEscapeBase + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        // Well-formed, so the decoder returns exactly one scalar value.
        out += utf8ToWide(bytes.substr(i, n));
        i += n;
    }
    return out;
}

std::string wideToPathBytes(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto cp = static_cast<std::uint32_t>(text[i]);
        // Escapes start at 0x80 because bytes below that are always well-formed and never escaped.
        if (cp < kEscapeBase + 0x80 || cp > kEscapeBase + 0xFF) {
            continue;
        }
        out += wideToUtf8(text.substr(runStart, i - runStart));
        out.push_back(static_cast<char>(cp - kEscapeBase));
        runStart = i + 1;
    }
    out += wideToUtf8(text.substr(runStart));
    return out;
}

std::wstring pathToWide(const boost::filesystem::path& path) {
    return pathBytesToWide(path.native());
}

boost::filesystem::path wideToPath(std::wstring_view text) {
    return boost::filesystem::path(wideToPathBytes(text));
}

}  // namespace qm
