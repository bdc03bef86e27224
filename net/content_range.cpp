#include "net/content_range.h"

#include <limits>
#include <optional>

#include "sdk/src/common/util/string_utils.h"

namespace qm {

namespace {

// Like strtoll: leading white space skipped, an optional sign, then digits up to the first character
// that is not one. No digit at all, or a value outside the signed 64-bit range, is a failure.
std::optional<std::int64_t> parseInteger(std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    // Accumulate towards the negative side, which holds one value more.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool anyDigit = false;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const int digit = static_cast<int>(text[i] - L'0');
        if (value < (kMin + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
        anyDigit = true;
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    if (negative) {
        return value;
    }
    if (value == kMin) {
        return std::nullopt;
    }
    return -value;
}

ContentRangeCheck failed(std::wstring message) {
    ContentRangeCheck check;
    check.message = std::move(message);
    return check;
}

}  // namespace

ContentRangeCheck checkContentRange(std::wstring_view rawValue, std::int64_t total, std::int64_t received) {
    const std::wstring value = trim(rawValue);
    if (value.empty()) {
        return failed(L"Got empty Content-Range");
    }
    if (!startsWith(value, L"bytes")) {
        return failed(L"Could not parse unit in Content-Range '" + value + L"'");
    }
    // "bytes" and the one character after it, whatever it is; "bytes" alone leaves nothing.
    const std::wstring rest = value.size() > 6 ? value.substr(6) : std::wstring();
    const std::size_t slash = rest.find(L'/');
    if (slash == std::wstring::npos) {
        return failed(L"Could not find size in Content-Range '" + rest + L"'");
    }
    const std::wstring_view sizeText = std::wstring_view(rest).substr(slash + 1);
    const std::wstring_view rangeText = std::wstring_view(rest).substr(0, slash);
    if (sizeText != L"*") {
        const auto size = parseInteger(sizeText);
        if (!size) {
            return failed(L"Could not parse size in Content-Range '" + rest + L"'");
        }
        if (*size != total) {
            return failed(L"Mismatching content size in Content-Range (" + std::to_wstring(total) + L"/" +
                          std::to_wstring(*size) + L")");
        }
    }
    // The "-" must separate the range itself; one that only appears in the size part is no range.
    const std::size_t dash = rangeText.find(L'-');
    if (dash == std::wstring_view::npos) {
        return failed(L"Could not parse range in Content-Range '" + rest + L"'");
    }
    const auto first = parseInteger(rangeText.substr(0, dash));
    if (!first) {
        return failed(L"Could not parse range start in Content-Range '" + rest + L"'");
    }
    if (!parseInteger(rangeText.substr(dash + 1))) {
        return failed(L"Could not parse range end in Content-Range '" + rest + L"'");
    }
    if (received < *first) {
        return failed(L"Missing content in partial request (" + std::to_wstring(received) + L"-" +
                      std::to_wstring(*first) + L")");
    }
    ContentRangeCheck check;
    check.passed = true;
    check.first = *first;
    return check;
}

}  // namespace qm
