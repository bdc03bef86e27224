// MainLoop: the main thread's loop. It runs calls posted from any thread, in posting order, and
// timers kept in a heap on the monotonic clock, and sleeps in a pluggable waiter between passes.
// ThreadCallback, Timer and runEventLoop sit on top of the process-wide instance, mainLoop().
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <unordered_map>
#include <vector>

#include "sdk/src/common/util/loop_waiter.h"

namespace qm {

class MainLoop {
  public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Duration = Clock::duration;
    // Where the loop reads the time; tests pass a clock they move themselves.
    using TimeSource = std::function<TimePoint()>;
    // 0 is never a valid timer.
    using TimerId = std::uint64_t;

    // No waiter: an EventFdWaiter. No time source: the monotonic clock.
    explicit MainLoop(std::shared_ptr<LoopWaiter> waiter = nullptr, TimeSource now = nullptr);
    ~MainLoop();
    MainLoop(MainLoop const&) = delete;
    MainLoop& operator=(MainLoop const&) = delete;

    // Any thread: queues the call for the loop's thread and wakes the waiter. Calls run in the order
    // they were posted; a call posted while the loop runs calls runs in a later pass.
    void post(std::function<void()> call);

    // Any thread: the callout runs on the loop's thread once the delay has passed, then every
    // interval when the interval is positive (late firings are dropped, not bunched up); a zero or
    // negative interval fires once. Timers due at the same moment fire in the order they were added.
    TimerId addTimer(Duration delay, Duration interval, std::function<void()> callout);
    // Any thread: the timer never fires again, also when it is due in the pass that is running.
    // Unknown and spent ids are ignored.
    void cancelTimer(TimerId id) noexcept;
    // True while the timer has a firing ahead of it (a fired one-shot timer is spent).
    bool isTimerScheduled(TimerId id) const;
    // How many timers have a firing ahead of them: what can still wake the loop by itself.
    std::size_t scheduledTimerCount() const;

    // Runs passes until stop(). Calls nest: stop() ends the innermost run.
    void run();
    // Runs passes until condition() holds, stop() is called or the timeout has passed on the loop's
    // clock; returns condition() at the end. The condition is checked before the first pass.
    bool runUntil(std::function<bool()> const& condition, Duration timeout);
    // One pass without waiting: the due timers and the calls queued so far.
    void runPending();
    // Ends the innermost run() or runUntil() after the pass that is running; nothing when none
    // runs, so a second call is harmless. Any thread.
    void stop() noexcept;
    bool isRunning() const;

    // Any thread: puts a waiter in place (null: back to an EventFdWaiter) and returns the previous
    // one. A wait in progress on the previous waiter is woken and the next pass uses the new one.
    std::shared_ptr<LoopWaiter> replaceWaiter(std::shared_ptr<LoopWaiter> waiter);

    // For tests that drive time themselves: only while no other thread uses the loop and no timer
    // is scheduled. Null restores the monotonic clock. Returns the previous source.
    TimeSource replaceTimeSource(TimeSource now);

    TimePoint now() const { return now_(); }

  private:
    struct TimerEntry {
        TimePoint deadline;
        Duration interval;
        std::uint64_t sequence;
        std::shared_ptr<std::function<void()>> callout;
    };
    struct HeapItem {
        TimePoint deadline;
        std::uint64_t sequence;
        TimerId id;
        bool operator>(HeapItem const& other) const {
            return deadline != other.deadline ? deadline > other.deadline : sequence > other.sequence;
        }
    };
    // One level of run() or runUntil(): on the loop's frame stack while it lives, so that stop()
    // ends the innermost level.
    struct RunFrame {
        explicit RunFrame(MainLoop& owner);
        ~RunFrame();
        RunFrame(RunFrame const&) = delete;
        RunFrame& operator=(RunFrame const&) = delete;

        MainLoop& loop;
        bool stopRequested = false;
    };

    // One pass: waits (at most until `limit`) when nothing is ready, then runs what is due.
    void runPass(std::optional<TimePoint> limit, bool mayWait);
    void waitForWork(std::optional<TimePoint> limit);
    void runQueuedCalls();
    void runDueTimers();
    // The next due timer added before `sequenceLimit`, taken out of the heap and re-armed when it
    // repeats; null when none is due.
    std::shared_ptr<std::function<void()>> takeDueTimer(TimePoint now, std::uint64_t sequenceLimit);
    void pushHeap(TimerId id, TimerEntry const& entry);
    void dropStaleHeapItems();
    std::optional<TimePoint> nextDeadline();
    bool stopRequested() const;

    TimeSource now_;
    mutable std::mutex mutex_;
    std::shared_ptr<LoopWaiter> waiter_;
    std::vector<std::function<void()>> calls_;
    std::unordered_map<TimerId, TimerEntry> timers_;
    std::priority_queue<HeapItem, std::vector<HeapItem>, std::greater<>> heap_;
    TimerId nextTimerId_ = 1;
    std::uint64_t nextSequence_ = 1;
    std::vector<RunFrame*> frames_;
};

// The process-wide loop of the main thread. Made on first use and never destroyed, so timers and
// callbacks that outlive main() can still cancel themselves at exit.
MainLoop& mainLoop();

}  // namespace qm
