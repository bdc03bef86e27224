/*
 * Reads decimal numbers for the SVG reader, either in sequence from path data or once from an
 * attribute value. Both readers first scan to find where the number ends and pass only that span
 * to convert, so the scan decides which notations count and from_chars merely computes the value.
 */
#include "ui/widgets/svg_number.h"

#include <charconv>
#include <cmath>

#include "ui/widgets/text_scanner.h"

namespace qm {
namespace {

void skipSeparators(std::string_view text, std::size_t& position) {
    while (position < text.size() && (isCSpace(text[position]) || text[position] == ',')) {
        ++position;
    }
}

void skipDigits(std::string_view text, std::size_t& position) {
    while (position < text.size() && isCDigit(text[position])) {
        ++position;
    }
}

// The float of exactly these characters, or 0 when they are not one in range.
float convert(std::string_view digits) {
    float value = 0;
    const auto result =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(value)) {
        return 0;
    }
    return value;
}

}  // namespace

// Leaves position at the next number or command. A number also ends where another can start:
// "10-5.5" gives 10 and -5.5, and "1.5.5" gives 1.5 and 0.5.
float readSvgNumber(std::string_view text, std::size_t& position) {
    skipSeparators(text, position);
    const std::size_t start = position;
    if (position < text.size() && text[position] == '-') {
        ++position;
    }
    skipDigits(text, position);
    if (position < text.size() && text[position] == '.') {
        ++position;
        skipDigits(text, position);
    }
    // A lone '-' or '.' converts to 0 but has moved position, so callers that loop still advance.
    const float value = position == start ? 0.0f : convert(text.substr(start, position - start));
    skipSeparators(text, position);
    return value;
}

float readSvgAttributeNumber(std::string_view value) {
    std::size_t p = 0;
    while (p < value.size() && isCSpace(value[p])) {
        ++p;
    }
    // The sign is kept apart from the digits because from_chars does not accept a '+'.
    bool negative = false;
    if (p < value.size() && (value[p] == '+' || value[p] == '-')) {
        negative = value[p] == '-';
        ++p;
    }
    const std::size_t start = p;
    skipDigits(value, p);
    const bool integerDigits = p > start;
    bool fractionDigits = false;
    if (p < value.size() && value[p] == '.') {
        ++p;
        const std::size_t fraction = p;
        skipDigits(value, p);
        fractionDigits = p > fraction;
    }
    if (!integerDigits && !fractionDigits) {
        return 0;
    }
    // An exponent counts only when digits follow it.
    if (p < value.size() && (value[p] == 'e' || value[p] == 'E')) {
        // Looks ahead with a separate index, so that "2em" stays 2 while "2e3px" gives 2000.
        std::size_t e = p + 1;
        if (e < value.size() && (value[e] == '+' || value[e] == '-')) {
            ++e;
        }
        const std::size_t exponentDigits = e;
        skipDigits(value, e);
        if (e > exponentDigits) {
            p = e;
        }
    }
    const float magnitude = convert(value.substr(start, p - start));
    return negative ? -magnitude : magnitude;
}

}  // namespace qm
