#include "sdk/src/common/util/version.h"

#include <limits>
#include <string>
#include <vector>

namespace qm {

namespace {

// The punctuation class of the "C" locale: the ASCII punctuation characters.
bool isPunctuation(wchar_t c) {
    return (c >= L'!' && c <= L'/') || (c >= L':' && c <= L'@') || (c >= L'[' && c <= L'`') ||
           (c >= L'{' && c <= L'~');
}

bool isCSpace(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

// Leading white space skipped, digits up to the first other character, saturating at 2^32 - 1.
std::uint32_t readUnsigned(std::wstring_view part) {
    std::size_t i = 0;
    while (i < part.size() && isCSpace(part[i]))
        ++i;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t value = 0;
    for (; i < part.size() && part[i] >= L'0' && part[i] <= L'9'; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(part[i] - L'0');
        if (value > kMax)
            return static_cast<std::uint32_t>(kMax);
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::uint32_t parseVersion(std::wstring_view text) {
    // A run of punctuation is one separator; one at either end still yields an empty part.
    std::vector<std::wstring_view> parts;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isPunctuation(text[i])) {
            ++i;
            continue;
        }
        parts.push_back(text.substr(start, i - start));
        while (i < text.size() && isPunctuation(text[i]))
            ++i;
        start = i;
    }
    parts.push_back(text.substr(start));
    if (parts.size() < 3)
        return 0;
    // Added, not or-ed, on 32 bits: an oversized minor or patch carries into the fields above it, so
    // "1.300.0" reads as 2.44.0. For parts below 256 both forms agree.
    return (readUnsigned(parts[0]) << 16) + (readUnsigned(parts[1]) << 8) + readUnsigned(parts[2]);
}

std::wstring formatVersion(std::uint32_t version) {
    return std::to_wstring(version >> 16) + L"." + std::to_wstring((version >> 8) & 255) + L"." +
           std::to_wstring(version & 255);
}

}  // namespace qm
