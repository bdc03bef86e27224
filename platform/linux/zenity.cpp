#include "platform/linux/zenity.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/linux/child_process.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {
// A chosen path is one line; a longer answer is not a path.
constexpr std::size_t kMaxAnswerLength = 64 * 1024;
// What zenity answers when the user closes or cancels the chooser.
constexpr int kCancelled = 1;
}  // namespace

std::string runZenity(const std::vector<std::string>& arguments) {
    SpawnRequest request;
    request.program = "zenity";
    request.searchPath = true;
    request.arguments = arguments;
    request.captureOutput = true;
    ChildProcess::SpawnResult spawned = ChildProcess::spawn(request);
    if (!spawned.child) {
        // The button that asked for the chooser shows nothing: the log says why.
        logWarning(L"Could not show a chooser: zenity could not be started (" +
                   utf8ToWide(std::strerror(spawned.error)) + L")");
        return {};
    }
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
    const std::optional<int> exitCode = spawned.child->exitCode();
    if (exitCode != 0 && exitCode != kCancelled) {
        logWarning(L"The chooser failed: zenity ended with code " +
                   (exitCode ? std::to_wstring(*exitCode) : std::wstring(L"unknown")));
    }
    if (exitCode != 0 || answer.size() >= kMaxAnswerLength)
        return {};
    if (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    return answer;
}

}  // namespace qm
