/*
 * Parses a colour of the SVG subset into an opaque 32-bit value. The first token picks the
 * notation, the branch for it reads the rest from the same scanner, and the alpha byte is set to
 * FF. Text that fits no notation gives no colour, which lets callers fall back to another one.
 */
#include "ui/widgets/svg_color.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "ui/widgets/text_scanner.h"

namespace qm {
namespace {

std::uint32_t hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return std::uint32_t(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return std::uint32_t(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return std::uint32_t(c - 'A' + 10);
    }
    return 0;
}

// White space is skipped by hand because from_chars does not do it. When no number is found, value
// keeps its initial 0.
std::uint32_t rgbPart(std::string_view part) {
    std::size_t p = 0;
    while (p < part.size() && isCSpace(part[p])) {
        ++p;
    }
    long long value = 0;
    const auto result = std::from_chars(part.data() + p, part.data() + part.size(), value);
    // An overflow leaves value untouched, so the sign decides which end of the range it stands
    // for.
    if (result.ec == std::errc::result_out_of_range) {
        value = part[p] == '-' ? 0 : 255;
    }
    return std::uint32_t(std::clamp<long long>(value, 0, 255));
}

}  // namespace

std::optional<gfx::Color> parseSvgColor(std::string_view value) {
    TextScanner scanner(value);
    const std::string_view first = scanner.next(false, "_");
    if (first == "#") {
        const std::string_view word = scanner.next(false, "_");
        if (word.size() == 3) {
            // Multiplying by 17 doubles a hex digit: 'a' is 10, and 170 is 0xAA.
            return 0xFF000000u | hexDigit(word[0]) * 17 << 16 | hexDigit(word[1]) * 17 << 8 |
                   hexDigit(word[2]) * 17;
        }
        // Characters after the sixth are ignored; four or five digits give no colour.
        if (word.size() >= 6) {
            std::uint32_t rgb = 0;
            for (int i = 0; i < 6; ++i) {
                rgb = rgb << 4 | hexDigit(word[i]);
            }
            return 0xFF000000u | rgb;
        }
        return std::nullopt;
    }
    if (first == "rgb") {
        std::string_view inside = scanner.block("(", ")", true);
        if (inside.size() < 2) {
            return std::nullopt;
        }
        inside = inside.substr(1, inside.size() - 2);
        std::uint32_t parts[3] = {0, 0, 0};
        for (std::uint32_t& part : parts) {
            const std::size_t comma = inside.find(',');
            part = rgbPart(inside.substr(0, comma));
            // Without a further comma the remaining parts stay 0: "rgb(10,20)" gives 10, 20, 0.
            if (comma == std::string_view::npos) {
                break;
            }
            inside.remove_prefix(comma + 1);
        }
        return 0xFF000000u | parts[0] << 16 | parts[1] << 8 | parts[2];
    }
    if (first == "white") {
        return gfx::kWhite;
    }
    return std::nullopt;
}

}  // namespace qm
