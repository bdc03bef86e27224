#include "platform/linux/zenity.h"

#include <unistd.h>

#include <cerrno>

#include "platform/linux/child_process.h"

namespace qm {

namespace {
// A chosen path is one line; a longer answer is not a path.
constexpr std::size_t kMaxAnswerLength = 64 * 1024;
}  // namespace

std::string runZenity(const std::vector<std::string>& arguments) {
    SpawnRequest request;
    request.program = "zenity";
    request.searchPath = true;
    request.arguments = arguments;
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

}  // namespace qm
