/*
 * Takes a Content-Range value apart from left to right and stops at the first part that does not
 * fit, returning a message for it. The unit comes first, then the size behind the "/", then the
 * two ends of the range, and last the start is compared with the bytes already received. Only when
 * all of these hold is passed set and first filled in.
 */
#include "net/content_range.h"

#include <optional>

#include "net/leading_integer.h"
#include "sdk/src/common/util/string_utils.h"

namespace qm {

namespace {

// A number of the field: digits are required and the value must fit in 64 bits.
std::optional<std::int64_t> parseInteger(std::wstring_view text) {
    const LeadingInteger number = readLeadingInteger(text);
    if (!number.anyDigit || number.overflow) {
        return std::nullopt;
    }
    return number.value;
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
    // "bytes 100-199/200" leaves "100-199/200" in rest: the slash is at 7, the size text is "200"
    // and the range text "100-199".
    const std::size_t slash = rest.find(L'/');
    if (slash == std::wstring::npos) {
        return failed(L"Could not find size in Content-Range '" + rest + L"'");
    }
    // Both views point into rest, which lives to the end of the function; rest.substr would make a
    // temporary string and leave them dangling.
    const std::wstring_view sizeText = std::wstring_view(rest).substr(slash + 1);
    const std::wstring_view rangeText = std::wstring_view(rest).substr(0, slash);
    // A size of "*" means the sender does not know the whole length, so there is nothing to
    // compare with total.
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
    // With 100 bytes received, a start of 150 would leave a gap and fails; a start of 80 passes,
    // and the caller learns of the overlap from first.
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
