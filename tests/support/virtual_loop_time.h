// VirtualLoopTime: runs a main loop (the process-wide one unless told otherwise) on a clock of the test's
// own. While it lives the loop never sleeps: where it would wait, the virtual clock jumps ahead by the wait
// instead, so timer tests run instantly and see exact times. For single-threaded timer tests: a call posted
// by another thread does not hold the clock back.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "sdk/src/common/util/main_loop.h"

namespace qm::test {

class VirtualLoopTime {
  public:
    // Make it before the test starts any timer, destroy it after they have stopped.
    explicit VirtualLoopTime(MainLoop& loop = mainLoop());
    ~VirtualLoopTime();
    VirtualLoopTime(VirtualLoopTime const&) = delete;
    VirtualLoopTime& operator=(VirtualLoopTime const&) = delete;

    // Virtual time since the object was made.
    std::chrono::milliseconds elapsed() const;
    // Moves the clock on without running the loop.
    void advance(std::chrono::nanoseconds step);

  private:
    MainLoop& loop_;
    std::shared_ptr<std::atomic<std::int64_t>> nanoseconds_;
    std::shared_ptr<LoopWaiter> previousWaiter_;
    MainLoop::TimeSource previousTime_;
};

}  // namespace qm::test
