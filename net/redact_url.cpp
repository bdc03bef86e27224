#include "net/redact_url.h"

#include <array>

#include "net/url_user_info.h"

namespace qm {

namespace {

constexpr std::array<std::wstring_view, 2> kSecretParameters = {L"session_id", L"install_id"};

bool isSecret(std::wstring_view name) {
    for (const auto secret : kSecretParameters) {
        if (name == secret) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::wstring redactUrl(std::wstring_view url) {
    const std::wstring plain = removeUrlUserInfo(url);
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
        const std::size_t partEnd = amp == std::wstring::npos || amp > end ? end : amp;
        const std::wstring_view part = std::wstring_view(plain).substr(begin, partEnd - begin);
        const std::size_t equals = part.find(L'=');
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
