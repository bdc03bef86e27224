#include "platform/linux/folder_chooser.h"

#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <exception>
#include <mutex>
#include <utility>

#include "platform/linux/child_process.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

std::mutex chooserMutex;
FolderChooser injectedChooser;

// A chosen path is one line; a longer answer is not a path.
constexpr std::size_t kMaxAnswerLength = 64 * 1024;

std::string chooseWithZenity(const std::wstring& title, const std::string& startFolder) {
    SpawnRequest request;
    request.program = "zenity";
    request.searchPath = true;
    request.arguments = {"--file-selection", "--directory", "--title=" + wideToUtf8(title)};
    boost::system::error_code error;
    if (!startFolder.empty() && boost::filesystem::is_directory(startFolder, error)) {
        // A trailing "/" makes the chooser open inside the folder rather than select it in its parent.
        std::string start = boost::filesystem::absolute(startFolder).string();
        if (start.back() != '/')
            start += '/';
        request.arguments.push_back("--filename=" + start);
    }
    request.captureOutput = true;
    ChildProcess::SpawnResult spawned = ChildProcess::spawn(request);
    if (!spawned.child)
        return {};
    std::string answer;
    {
        const UniqueFd output = spawned.child->takeOutput();
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::read(output.get(), buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            if (answer.size() < kMaxAnswerLength)
                answer.append(buffer, static_cast<std::size_t>(count));
        }
    }
    spawned.child->wait();
    if (spawned.child->exitCode() != 0 || answer.size() >= kMaxAnswerLength)
        return {};
    if (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    return answer;
}

}  // namespace

std::string chooseFolder(const std::wstring& title, const std::string& startFolder) {
    FolderChooser chooser;
    {
        std::lock_guard lock(chooserMutex);
        chooser = injectedChooser;
    }
    if (chooser)
        return chooser(title, startFolder);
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
