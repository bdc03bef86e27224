/*
 * Vets a link or folder, turns it into UTF-8 text and hands it to xdg-open as a single argument.
 * Both public functions end in startOpener and turn a std::exception into false. True therefore
 * means only that the child was spawned; a later failure of xdg-open reaches the log alone.
 */
#include "platform/linux/desktop_open.h"

#include <boost/filesystem/operations.hpp>
#include <cstring>
#include <cwctype>
#include <exception>
#include <optional>
#include <string>

#include "platform/linux/child_process.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

// The opener is not waited for; the ChildReaper collects it when it ends. Its failures are logged,
// since the link or folder button that asked shows nothing.
bool startOpener(const std::string& target) {
    SpawnRequest request;
    request.program = "xdg-open";
    request.searchPath = true;
    request.arguments = {target};
    // In a session of its own the opener does not get signals meant for this process's terminal
    // group, such as the one from Ctrl+C.
    request.newSession = true;
    ChildProcess::SpawnResult spawned = ChildProcess::spawn(request);
    const std::wstring what = L"Could not open \"" + utf8ToWide(target) + L"\": ";
    if (!spawned.child) {
        logWarning(what + L"xdg-open could not be started (" + utf8ToWide(std::strerror(spawned.error)) +
                   L")");
        return false;
    }
    // The handle goes when this function returns, often before xdg-open has ended, so the handler
    // may run later on the ChildReaper's thread; it therefore holds its own copy of the text.
    spawned.child->setEndHandler([what](std::optional<int> exitCode) {
        if (exitCode && *exitCode != 0)
            logWarning(what + L"xdg-open ended with code " + std::to_wstring(*exitCode));
    });
    return true;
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
