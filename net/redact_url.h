// redactUrl: the form of a URL that may be logged or put into an Error: without its user information,
// and with the values of the secret query parameters "session_id" and "install_id" replaced by
// "<redacted>".
#pragma once

#include <string>
#include <string_view>

namespace qm {

inline constexpr std::wstring_view kRedacted = L"<redacted>";

std::wstring redactUrl(std::wstring_view url);

}  // namespace qm
