#include "frontend/instance_hand_over.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "frontend/hand_over_message.h"
#include "platform/linux/file_identity.h"
#include "platform/linux/named_pipe.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

// How often the state of the pipe and the fifo are looked at.
constexpr std::chrono::milliseconds kLookInterval{10};

}  // namespace

bool handOverToFirstInstance(const std::vector<std::wstring>& arguments, std::chrono::milliseconds window) {
    const Clock::time_point deadline = Clock::now() + window;
    const boost::filesystem::path fifo = NamedPipe::fifoPath(instancePipeName());
    NamedPipe pipe;
    bool sent = false;
    // The fifo the last open was started on. An open that failed is tried again only on another
    // fifo, so one this end may not join is not retried (and logged) on every look.
    std::optional<FileIdentity> tried;
    while (Clock::now() < deadline) {
        const NamedPipeState state = pipe.state();
        if (state == NamedPipeState::Open) {
            pipe.send(encodeHandOverMessage(arguments));
            sent = true;
            break;
        }
        const std::optional<FileIdentity> current = fileIdentity(fifo);
        if (state == NamedPipeState::Opening && current != tried) {
            // The fifo this end waits on went: its reader will never come.
            pipe.close();
            tried.reset();
            continue;
        }
        if (state == NamedPipeState::Closed && current && current != tried) {
            pipe.open(instancePipeName(), NamedPipeMode::Write);
            tried = current;
            continue;
        }
        std::this_thread::sleep_for(kLookInterval);
    }
    if (sent)
        std::this_thread::sleep_until(std::max(deadline, Clock::now() + kHandOverWriteGrace));
    return sent;
}

}  // namespace qm
