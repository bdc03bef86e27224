/*
 * Splits URLs by searching for "//", "/" and "@", without parsing or validating them. A URL
 * without "//" is taken to begin with its authority.
 */
#include "net/url_user_info.h"

namespace qm {

namespace {

// Where the text that stripScheme(url, false) returns begins.
std::size_t authorityStart(std::wstring_view url) {
    const std::size_t slashes = url.find(L"//");
    return slashes == std::wstring_view::npos ? 0 : slashes + 2;
}

}  // namespace

std::wstring stripScheme(std::wstring_view url, bool keepSlashes) {
    const std::size_t slashes = url.find(L"//");
    if (slashes == std::wstring_view::npos) {
        return std::wstring(url);
    }
    return std::wstring(url.substr(keepSlashes ? slashes : slashes + 2));
}

std::wstring urlUserInfo(std::wstring_view url) {
    std::wstring rest = stripScheme(url, false);
    // Cut at the slash before looking for "@", so that one in the path is not taken for the end of
    // user information.
    if (const std::size_t slash = rest.find(L'/'); slash != std::wstring::npos) {
        rest.resize(slash);
    }
    const std::size_t at = rest.find(L'@');
    return at == std::wstring::npos ? std::wstring() : rest.substr(0, at);
}

std::wstring removeUrlUserInfo(std::wstring_view url) {
    const std::size_t start = authorityStart(url);
    const std::size_t slash = url.find(L'/', start);
    const std::size_t at = url.find(L'@', start);
    std::wstring result(url);
    // The "@" counts only in front of the first slash. In "//u:p@h/a" start is 2, at is 5 and
    // slash is 7, so 4 characters go and "//h/a" remains.
    if (at != std::wstring_view::npos && (slash == std::wstring_view::npos || at < slash)) {
        // Also an empty user information ("//@host"): the "@" alone would still make one.
        result.erase(start, at + 1 - start);
    }
    return result;
}

}  // namespace qm
