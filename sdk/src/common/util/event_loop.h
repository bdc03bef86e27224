// The application's event loop on the main thread: runEventLoop runs it until stopEventLoop, and
// the run-until helpers drive it from tests and from code that waits for a result.
#pragma once

#include <chrono>
#include <functional>

namespace qm {

// Runs the main loop on the calling thread (the main thread) until stopEventLoop is called.
void runEventLoop();

// Makes the running loop return once the pass that is running has ended, without waiting for
// another event. Nothing when no loop runs, so calling it twice is harmless.
void stopEventLoop();

// True while runEventLoop or runEventLoopUntil runs.
bool isEventLoopRunning();

// Runs the main loop until condition() holds (checked before the first pass and after each one),
// stopEventLoop is called, or the timeout has passed. Returns condition() at the end. Tests wait
// for results this way instead of sleeping; the timeout is only a safety net.
bool runEventLoopUntil(std::function<bool()> const& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Runs what is due now (timers and posted calls) without waiting.
void runPendingEvents();

}  // namespace qm
