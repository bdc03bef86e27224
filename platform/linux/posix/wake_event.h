// WakeEvent: an eventfd through which any thread wakes a thread asleep in poll. Signals that come
// before the sleeper drains it fold into one wake-up; a signal before the poll makes it return at once.
#pragma once

#include "platform/linux/posix/unique_fd.h"

namespace qm {

class WakeEvent {
  public:
    // Throws std::system_error when the descriptor cannot be made.
    WakeEvent();

    // The descriptor to poll for POLLIN.
    int fd() const noexcept { return fd_.get(); }
    // Any thread; never blocks.
    void signal() const noexcept;
    // Takes back every signal so far, so that the next poll sleeps again; never blocks.
    void drain() const noexcept;

  private:
    UniqueFd fd_;
};

}  // namespace qm
