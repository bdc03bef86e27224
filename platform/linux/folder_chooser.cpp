/*
 * Asks the user for a folder, through an injected chooser if one is set and through zenity
 * otherwise. chooserMutex guards injectedChooser, which setFolderChooser replaces and chooseFolder
 * copies.
 */
#include "platform/linux/folder_chooser.h"

#include <boost/filesystem/operations.hpp>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/linux/zenity.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

std::mutex chooserMutex;
FolderChooser injectedChooser;

std::string chooseWithZenity(const std::wstring& title, const std::string& startFolder) {
    std::vector<std::string> arguments = {"--file-selection", "--directory", "--title=" + wideToUtf8(title)};
    boost::system::error_code error;
    // The error_code overload does not throw, so a start folder that is missing or unreadable is
    // just left out of the arguments.
    if (!startFolder.empty() && boost::filesystem::is_directory(startFolder, error)) {
        // A trailing "/" makes the chooser open inside the folder rather than select it in its parent.
        std::string start = boost::filesystem::absolute(startFolder).string();
        if (start.back() != '/')
            start += '/';
        arguments.push_back("--filename=" + start);
    }
    return runZenity(arguments);
}

}  // namespace

std::string chooseFolder(const std::wstring& title, const std::string& startFolder) {
    FolderChooser chooser;
    {
        std::lock_guard lock(chooserMutex);
        // Copied so that the lock is free while the modal chooser is open; otherwise
        // setFolderChooser would block until it closes.
        chooser = injectedChooser;
    }
    if (chooser)
        return chooser(title, startFolder);
    // Only the zenity path turns exceptions into empty text; those of an injected chooser reach
    // the caller.
    try {
        return chooseWithZenity(title, startFolder);
    } catch (const std::exception&) {
        return {};
    }
}

FolderChooser setFolderChooser(FolderChooser chooser) {
    std::lock_guard lock(chooserMutex);
    return std::exchange(injectedChooser, std::move(chooser));
}

}  // namespace qm
