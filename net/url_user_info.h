// The user information of a URL ("name:password" before the "@" of its authority), which the HTTP
// transport turns into an "Authorization" field and which never appears in logs or errors.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// The URL from its first "//" on (keepSlashes) or from just after it (not keepSlashes); the whole URL
// when it holds no "//".
std::wstring stripScheme(std::wstring_view url, bool keepSlashes);

// The text before the first "@" of the URL's authority (the part after "//" up to the first "/"), taken
// verbatim (percent escapes are not decoded); empty when the authority holds no "@".
std::wstring urlUserInfo(std::wstring_view url);

// The URL without its user information and the "@" that ends it; unchanged when it has none.
std::wstring removeUrlUserInfo(std::wstring_view url);

}  // namespace qm
