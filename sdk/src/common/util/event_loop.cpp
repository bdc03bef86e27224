/*
 * Passes each call on to the loop object that mainLoop() returns and keeps no state here, so these
 * functions all act through mainLoop().
 */
#include "sdk/src/common/util/event_loop.h"

#include "sdk/src/common/util/main_loop.h"

namespace qm {

void runEventLoop() {
    mainLoop().run();
}

void stopEventLoop() {
    mainLoop().stop();
}

bool isEventLoopRunning() {
    return mainLoop().isRunning();
}

bool runEventLoopUntil(std::function<bool()> const& condition, std::chrono::milliseconds timeout) {
    return mainLoop().runUntil(condition, timeout);
}

void runPendingEvents() {
    mainLoop().runPending();
}

}  // namespace qm
