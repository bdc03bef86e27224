#include "tests/support/run_until_finished.h"

#include <cstddef>

#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/event_token_provider.h"

namespace qm::test {

bool runUntilFinished(const std::vector<boost::shared_ptr<Task>>& tasks, std::chrono::milliseconds timeout) {
    // Handlers bound to this owner are never called once it returns, whatever is still running.
    const EventTokenProvider owner;
    std::size_t finished = 0;
    for (const auto& task : tasks) {
        task->finished.then(owner.eventToken(), [&finished] { ++finished; });
    }
    return runEventLoopUntil([&] { return finished == tasks.size(); }, timeout);
}

}  // namespace qm::test
