/*
 * Runs a loop with a condition that stays false, so the given duration bounds the run.
 */
#include "tests/support/let_time_pass.h"

#include "sdk/src/common/util/event_loop.h"

namespace qm::test {

void letTimePass(std::chrono::milliseconds duration) {
    runEventLoopUntil([] { return false; }, duration);
}

void letTimePass(MainLoop& loop, MainLoop::Duration duration) {
    loop.runUntil([] { return false; }, duration);
}

}  // namespace qm::test
