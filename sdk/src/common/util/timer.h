// Timer: fires `fired` on the main loop's thread after a delay, once or repeatedly.
#pragma once

#include "sdk/src/common/util/event_slot.h"
#include "sdk/src/common/util/main_loop.h"

namespace qm {

class Timer {
  public:
    // An idle timer.
    Timer() = default;
    // Stops the timer: a firing that was due is not delivered.
    ~Timer();
    Timer(Timer const&) = delete;
    Timer& operator=(Timer const&) = delete;

    // Stops a running timer first, so restarting replaces the earlier firing. The first firing
    // comes `milliseconds` from now, further ones every `milliseconds` when repeat is set and the
    // interval is positive (a zero or negative interval fires once, at the next pass).
    void start(int milliseconds, bool repeat);
    // Nothing when the timer is idle.
    void stop() noexcept;
    // True while a firing lies ahead (a one-shot timer that has fired is spent).
    bool isScheduled() const;

    // Emitted on the main thread with the timer itself.
    EventSlot<Timer&> fired;

  private:
    MainLoop::TimerId id_ = 0;
};

}  // namespace qm
