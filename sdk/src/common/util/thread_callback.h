// ThreadCallback: lets any thread ask for work on the main thread. Handlers connected to `fired`
// run later on the main loop's thread, once for all triggers that arrived before they ran.
#pragma once

#include <atomic>
#include <memory>

#include "sdk/src/common/util/event_slot.h"
#include "sdk/src/common/util/event_token_provider.h"

namespace qm {

class ThreadCallback {
  public:
    // Main thread. Connects clearPending as the first handler of `fired`.
    ThreadCallback();
    // Main thread. A call that is already scheduled still runs, finds no callback and does nothing.
    ~ThreadCallback();
    ThreadCallback(ThreadCallback const&) = delete;
    ThreadCallback& operator=(ThreadCallback const&) = delete;

    // Any thread; never blocks for long. Schedules one main-thread call unless one is already
    // pending: every trigger is followed by at least one run of the handlers that starts after it.
    void trigger();

    // Main thread; run by the first handler of `fired`, so a trigger from a later handler schedules
    // a further call.
    void clearPending() noexcept;

    bool isPending() const noexcept { return pending_.load(); }

    // Emitted on the main thread with the callback itself.
    EventSlot<ThreadCallback&> fired;

  private:
    // The scheduled calls hold this, never the callback itself; the destructor cuts the link.
    struct Caller;

    EventTokenProvider tokens_;
    std::atomic<bool> pending_{false};
    std::shared_ptr<Caller> caller_;
};

}  // namespace qm
