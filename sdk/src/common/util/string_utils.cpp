/*
 * Compares, trims, cuts and joins text without using the locale. White space is a fixed set of
 * code points, which trim and, through it, split rely on. The functions keep no state; those that
 * return a view point into the caller's text, which must outlive the result.
 */
#include "sdk/src/common/util/string_utils.h"

namespace qm {

bool startsWith(std::wstring_view text, std::wstring_view prefix) {
    return text.starts_with(prefix);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix);
}

bool endsWith(std::wstring_view text, std::wstring_view suffix) {
    return text.ends_with(suffix);
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix);
}

std::string_view withoutCarriageReturn(std::string_view line) {
    // Removes at most one carriage return: "a\r\r" becomes "a\r".
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

bool isTrimmableSpace(wchar_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0D:
        case 0x20:
        case 0x1680:
        case 0x180E:
        case 0x2008:
        case 0x200A:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x2006;
    }
}

std::wstring trim(std::wstring_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isTrimmableSpace(text[begin]))
        ++begin;
    // Stopping at begin makes a text of nothing but white space come out empty instead of letting
    // end run below begin.
    while (end > begin && isTrimmableSpace(text[end - 1]))
        --end;
    return std::wstring(text.substr(begin, end - begin));
}

std::vector<std::wstring> split(std::wstring_view text, wchar_t separator, bool trimParts, bool dropEmpty) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t pos = text.find(separator, start);
        const std::wstring_view raw =
            text.substr(start, pos == std::wstring_view::npos ? std::wstring_view::npos : pos - start);
        std::wstring part = trimParts ? trim(raw) : std::wstring(raw);
        // Emptiness is judged after trimming: "a, ,b" cut at commas with dropEmpty gives "a" and
        // "b" when trimParts is set, but keeps the " " part when it is not.
        if (!(dropEmpty && part.empty()))
            parts.push_back(std::move(part));
        if (pos == std::wstring_view::npos)
            break;
        // After a trailing separator start equals the text's size, which find and substr both
        // accept; the next pass adds the final empty part and ends.
        start = pos + 1;
    }
    return parts;
}

std::wstring join(const std::vector<std::wstring>& parts, std::wstring_view separator) {
    std::wstring out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0)
            out.append(separator);
        out.append(parts[i]);
    }
    return out;
}

}  // namespace qm
