// HeartBeat: the runtime's process-wide beat, emitted every 500 ms on the main thread while the
// runtime is up and someone listens. Its timer runs only then: the first listener starts it, and the
// first tick that finds none left stops it.
#pragma once

#include <cstdint>

#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/timer.h"
#include "sdk/src/common/util/watched_event_slot.h"

namespace qm {

class HeartBeat {
  public:
    // Main thread.
    HeartBeat();
    HeartBeat(HeartBeat const&) = delete;
    HeartBeat& operator=(HeartBeat const&) = delete;

    // Connect on the slot itself: a connection through a plain EventSlot reference starts no timer.
    WatchedEventSlot<> beat;

    static constexpr int kIntervalMs = 500;
    // A tick beats only when more than this has passed since the last beat.
    static constexpr int kMinimumGapMs = 300;

  private:
    void onTimer();
    void updateTimer();

    Timer timer_;
    EventTokenProvider tokens_;
    // Milliseconds on the monotonic clock.
    std::int64_t lastBeat_;
};

// Makes the process-wide heartbeat, replacing a previous one.
void createHeartBeat();
// Destroys it; nothing when there is none.
void destroyHeartBeat();
// The process-wide heartbeat, or null.
HeartBeat* heartBeat();

}  // namespace qm
