// timedPoll: poll over descriptors for at most a timeout, as the loop's waiters sleep.
#pragma once

#include <poll.h>

#include <chrono>
#include <optional>
#include <span>

namespace qm {

// ppoll's result: how many descriptors have news, 0 when the timeout passed, -1 on an error (EINTR
// included). No timeout waits without a limit; a negative one does not wait.
int timedPoll(std::span<pollfd> descriptors, std::optional<std::chrono::nanoseconds> timeout);

}  // namespace qm
