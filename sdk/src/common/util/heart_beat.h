// HeartBeat: the runtime's process-wide beat, emitted every 500 ms on the main thread while the
// runtime is up.
#pragma once

#include <cstdint>

#include "sdk/src/common/util/event_slot.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/timer.h"

namespace qm {

class HeartBeat {
  public:
    // Main thread. Starts the 500 ms repeating timer.
    HeartBeat();
    HeartBeat(HeartBeat const&) = delete;
    HeartBeat& operator=(HeartBeat const&) = delete;

    EventSlot<> beat;

    static constexpr int kIntervalMs = 500;
    // A tick beats only when more than this has passed since the last beat.
    static constexpr int kMinimumGapMs = 300;

  private:
    void onTimer();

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
