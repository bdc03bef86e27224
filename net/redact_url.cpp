/*
 * Works in two passes: withoutUserInfo() first drops the user information, then redactUrl() walks
 * the query of what is left, part by part between "&" signs. Positions in the second pass refer to
 * the shortened copy, not to the URL passed in. Path, fragment and parameters that are not secret
 * come through unchanged.
 */
#include "net/redact_url.h"

#include <algorithm>
#include <array>

namespace qm {

namespace {

constexpr std::array<std::wstring_view, 2> kSecretParameters = {L"session_id", L"install_id"};

// The comparison is exact and case-sensitive.
bool isSecret(std::wstring_view name) {
    for (const auto secret : kSecretParameters) {
        if (name == secret) {
            return true;
        }
    }
    return false;
}

// The URL without its user information, cut at the last "@" of the authority (a password may hold
// "@"); the authority ends at the first "/", "?" or "#", so an "@" in the path, query or fragment
// is no user information.
std::wstring withoutUserInfo(std::wstring_view url) {
    const std::size_t slashes = url.find(L"//");
    const std::size_t start = slashes == std::wstring_view::npos ? 0 : slashes + 2;
    const std::size_t end = std::min(url.find_first_of(L"/?#", start), url.size());
    // The position found is relative to start, so at + 1 is also the number of characters to
    // erase: in "//u:p@q@h/a" start is 2 and at is 5, and erasing 6 characters leaves "//h/a".
    const std::size_t at = url.substr(start, end - start).rfind(L'@');
    std::wstring result(url);
    if (at != std::wstring_view::npos) {
        result.erase(start, at + 1);
    }
    return result;
}

}  // namespace

std::wstring redactUrl(std::wstring_view url) {
    const std::wstring plain = withoutUserInfo(url);
    const std::size_t query = plain.find(L'?');
    if (query == std::wstring::npos) {
        return plain;
    }
    const std::size_t fragment = plain.find(L'#', query);
    const std::size_t end = fragment == std::wstring::npos ? plain.size() : fragment;

    std::wstring result = plain.substr(0, query + 1);
    std::size_t begin = query + 1;
    while (true) {
        const std::size_t amp = plain.find(L'&', begin);
        // An "&" behind the "#" belongs to the fragment and separates nothing, so the last part
        // ends at end.
        const std::size_t partEnd = amp == std::wstring::npos || amp > end ? end : amp;
        const std::wstring_view part = std::wstring_view(plain).substr(begin, partEnd - begin);
        const std::size_t equals = part.find(L'=');
        // "p?session_id=7&x=1#f" becomes "p?session_id=<redacted>&x=1#f". An empty value is
        // replaced too; a part without "=" has no value and is copied.
        if (equals != std::wstring_view::npos && isSecret(part.substr(0, equals))) {
            result.append(part.substr(0, equals + 1));
            result.append(kRedacted);
        } else {
            result.append(part);
        }
        if (partEnd == end) {
            break;
        }
        result.push_back(L'&');
        begin = partEnd + 1;
    }
    result.append(plain, end, std::wstring::npos);
    return result;
}

}  // namespace qm
