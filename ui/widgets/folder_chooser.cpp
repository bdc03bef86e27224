/*
 * Keeps one process-wide chooser behind a mutex and forwards requests to it.
 */
#include "ui/widgets/folder_chooser.h"

#include <mutex>
#include <utility>

namespace qm {
namespace {

std::mutex chooserMutex;
FolderChooser installedChooser;

}  // namespace

std::string chooseFolder(const std::wstring& title, const std::string& startFolder) {
    FolderChooser chooser;
    {
        std::lock_guard lock(chooserMutex);
        // Copied so that the call runs unlocked: a modal chooser would otherwise block
        // setFolderChooser until it closed.
        chooser = installedChooser;
    }
    return chooser ? chooser(title, startFolder) : std::string();
}

FolderChooser setFolderChooser(FolderChooser chooser) {
    std::lock_guard lock(chooserMutex);
    return std::exchange(installedChooser, std::move(chooser));
}

}  // namespace qm
