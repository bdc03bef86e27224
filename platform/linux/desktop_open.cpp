#include "platform/linux/desktop_open.h"

#include <boost/filesystem/operations.hpp>
#include <cwctype>
#include <exception>

#include "platform/linux/child_process.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

// The opener is not waited for; the ChildReaper collects it when it ends.
bool startOpener(const std::string& target) {
    SpawnRequest request;
    request.program = "xdg-open";
    request.searchPath = true;
    request.arguments = {target};
    request.newSession = true;
    return ChildProcess::spawn(request).child != nullptr;
}

bool hasPrefixIgnoringCase(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(static_cast<wint_t>(text[i])) != static_cast<wint_t>(prefix[i]))
            return false;
    return true;
}

}  // namespace

bool isOpenableUrl(std::wstring_view url) {
    for (const wchar_t c : url)
        if (c < 0x20 || c == 0x7F)
            return false;
    return hasPrefixIgnoringCase(url, L"http://") || hasPrefixIgnoringCase(url, L"https://") ||
           hasPrefixIgnoringCase(url, L"mailto:");
}

bool openUrl(const std::wstring& url) {
    try {
        return isOpenableUrl(url) && startOpener(wideToUtf8(url));
    } catch (const std::exception&) {
        return false;
    }
}

bool openFolder(const boost::filesystem::path& path) {
    try {
        boost::system::error_code error;
        if (path.empty() || !boost::filesystem::is_directory(path, error))
            return false;
        // Absolute, so that the opener never takes the path for an option.
        return startOpener(boost::filesystem::absolute(path).string());
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace qm
