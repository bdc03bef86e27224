// WatchedEventSlot: an EventSlot that tells a watcher whenever a handler connects, so that what feeds
// it (a timer) can run only while someone listens.
#pragma once

#include <functional>
#include <utility>

#include "sdk/src/common/util/event_slot.h"

namespace qm {

template <typename... Args>
class WatchedEventSlot : public EventSlot<Args...> {
  public:
    using Base = EventSlot<Args...>;

    // Called after every connect or then on this slot (not through a reference to the base).
    void setWatcher(std::function<void()> watcher) { watcher_ = std::move(watcher); }

    template <typename... A>
    void connect(A&&... arguments) {
        Base::connect(std::forward<A>(arguments)...);
        notify();
    }

    template <typename... A>
    void then(A&&... arguments) {
        Base::then(std::forward<A>(arguments)...);
        notify();
    }

  private:
    void notify() {
        if (watcher_) {
            // A copy: the watcher may replace itself.
            auto const watcher = watcher_;
            watcher();
        }
    }

    std::function<void()> watcher_;
};

}  // namespace qm
