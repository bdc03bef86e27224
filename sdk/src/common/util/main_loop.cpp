#include "sdk/src/common/util/main_loop.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

#include "sdk/src/common/util/callback_guard.h"
#include "sdk/src/common/util/eventfd_waiter.h"

namespace qm {

namespace {

// Above this many stale heap items per live timer the heap is rebuilt, so a timer restarted over
// and over never grows it without bound.
constexpr std::size_t kStaleHeapSlack = 64;

}  // namespace

MainLoop::MainLoop(std::shared_ptr<LoopWaiter> waiter, TimeSource now)
    : now_(now ? std::move(now) : TimeSource([] { return Clock::now(); })),
      waiter_(waiter ? std::move(waiter) : std::make_shared<EventFdWaiter>()) {}

MainLoop::~MainLoop() = default;

void MainLoop::post(std::function<void()> call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    waiter_->wake();
}

MainLoop::TimerId MainLoop::addTimer(Duration delay, Duration interval, std::function<void()> callout) {
    auto const deadline = now_() + delay;
    std::lock_guard lock(mutex_);
    TimerId const id = nextTimerId_++;
    TimerEntry entry{deadline, interval, nextSequence_++,
                     std::make_shared<std::function<void()>>(std::move(callout))};
    pushHeap(id, entry);
    timers_.emplace(id, std::move(entry));
    dropStaleHeapItems();
    // The loop may be asleep with a later deadline in mind.
    waiter_->wake();
    return id;
}

void MainLoop::cancelTimer(TimerId id) noexcept {
    decltype(timers_)::node_type cancelled;
    std::lock_guard lock(mutex_);
    cancelled = timers_.extract(id);
    // The lock is released before `cancelled` goes: whatever the callout owns may use the loop as
    // it is destroyed.
}

bool MainLoop::isTimerScheduled(TimerId id) const {
    std::lock_guard lock(mutex_);
    return timers_.contains(id);
}

std::size_t MainLoop::scheduledTimerCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

MainLoop::RunFrame::RunFrame(MainLoop& owner) : loop(owner) {
    std::lock_guard lock(loop.mutex_);
    loop.frames_.push_back(this);
}

MainLoop::RunFrame::~RunFrame() {
    std::lock_guard lock(loop.mutex_);
    loop.frames_.pop_back();
}

void MainLoop::run() {
    RunFrame frame(*this);
    while (!stopRequested()) {
        runPass(std::nullopt, true);
    }
}

bool MainLoop::runUntil(std::function<bool()> const& condition, Duration timeout) {
    auto const deadline = now_() + timeout;
    RunFrame frame(*this);
    while (!condition()) {
        if (stopRequested() || now_() >= deadline) {
            return condition();
        }
        runPass(deadline, true);
    }
    return true;
}

void MainLoop::runPending() {
    runPass(std::nullopt, false);
}

void MainLoop::stop() noexcept {
    std::lock_guard lock(mutex_);
    if (!frames_.empty()) {
        frames_.back()->stopRequested = true;
        waiter_->wake();
    }
}

bool MainLoop::isRunning() const {
    std::lock_guard lock(mutex_);
    return !frames_.empty();
}

std::shared_ptr<LoopWaiter> MainLoop::replaceWaiter(std::shared_ptr<LoopWaiter> waiter) {
    if (!waiter) {
        waiter = std::make_shared<EventFdWaiter>();
    }
    std::lock_guard lock(mutex_);
    std::swap(waiter, waiter_);
    // A pass asleep in the old waiter comes round and sleeps in the new one.
    waiter->wake();
    waiter_->wake();
    return waiter;
}

MainLoop::TimeSource MainLoop::replaceTimeSource(TimeSource now) {
    if (!now) {
        now = [] { return Clock::now(); };
    }
    std::swap(now, now_);
    return now;
}

void MainLoop::runPass(std::optional<TimePoint> limit, bool mayWait) {
    if (mayWait) {
        waitForWork(limit);
    }
    runQueuedCalls();
    runDueTimers();
}

void MainLoop::waitForWork(std::optional<TimePoint> limit) {
    std::shared_ptr<LoopWaiter> waiter;
    std::optional<std::chrono::nanoseconds> timeout;
    {
        std::lock_guard lock(mutex_);
        if (!calls_.empty() || (!frames_.empty() && frames_.back()->stopRequested)) {
            return;
        }
        auto until = nextDeadline();
        if (limit && (!until || *limit < *until)) {
            until = limit;
        }
        if (until) {
            timeout = std::max(std::chrono::nanoseconds::zero(),
                               std::chrono::duration_cast<std::chrono::nanoseconds>(*until - now_()));
        }
        waiter = waiter_;
    }
    // Outside the lock: other threads post and wake while the loop sleeps.
    waiter->wait(timeout);
}

void MainLoop::runQueuedCalls() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(calls_);
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
        try {
            // Every call the loop makes is a platform callback: nothing a handler throws ends the loop.
            runGuarded(batch[i]);
        } catch (...) {
            // Only a failure to report a failure gets here, and it is passed on. The calls behind it
            // go back to the front of the queue for the next pass (a ThreadCallback among them would
            // otherwise stay pending for good).
            std::lock_guard lock(mutex_);
            calls_.insert(calls_.begin(),
                          std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                          std::make_move_iterator(batch.end()));
            throw;
        }
    }
}

void MainLoop::runDueTimers() {
    auto const now = now_();
    std::uint64_t sequenceLimit = 0;
    {
        std::lock_guard lock(mutex_);
        // Timers added or re-armed by the callouts of this pass wait for the next one, so a timer
        // that restarts itself with no delay cannot keep the pass going forever.
        sequenceLimit = nextSequence_;
    }
    while (auto callout = takeDueTimer(now, sequenceLimit)) {
        // The callout is held here, so a timer destroyed by its own handler stays callable to the end.
        runGuarded(*callout);
    }
}

std::shared_ptr<std::function<void()>> MainLoop::takeDueTimer(TimePoint now, std::uint64_t sequenceLimit) {
    std::lock_guard lock(mutex_);
    while (!heap_.empty()) {
        HeapItem const top = heap_.top();
        auto const found = timers_.find(top.id);
        if (found == timers_.end() || found->second.sequence != top.sequence) {
            heap_.pop();  // cancelled or re-armed since this item was pushed
            continue;
        }
        if (top.deadline > now || top.sequence >= sequenceLimit) {
            return nullptr;
        }
        heap_.pop();
        TimerEntry& entry = found->second;
        auto callout = entry.callout;
        if (entry.interval > Duration::zero()) {
            // The next firing on the timer's own grid after now; firings missed while the loop was
            // busy are skipped rather than run back to back.
            auto const missed = (now - entry.deadline) / entry.interval;
            entry.deadline += (missed + 1) * entry.interval;
            entry.sequence = nextSequence_++;
            pushHeap(top.id, entry);
        } else {
            timers_.erase(found);
        }
        return callout;
    }
    return nullptr;
}

void MainLoop::pushHeap(TimerId id, TimerEntry const& entry) {
    heap_.push({entry.deadline, entry.sequence, id});
}

void MainLoop::dropStaleHeapItems() {
    if (heap_.size() <= 2 * timers_.size() + kStaleHeapSlack) {
        return;
    }
    decltype(heap_) rebuilt;
    for (auto const& [id, entry] : timers_) {
        rebuilt.push({entry.deadline, entry.sequence, id});
    }
    heap_.swap(rebuilt);
}

std::optional<MainLoop::TimePoint> MainLoop::nextDeadline() {
    while (!heap_.empty()) {
        HeapItem const& top = heap_.top();
        auto const found = timers_.find(top.id);
        if (found != timers_.end() && found->second.sequence == top.sequence) {
            return top.deadline;
        }
        heap_.pop();
    }
    return std::nullopt;
}

bool MainLoop::stopRequested() const {
    std::lock_guard lock(mutex_);
    return !frames_.empty() && frames_.back()->stopRequested;
}

MainLoop& mainLoop() {
    // Never destroyed: timers and callbacks with static lifetime still cancel themselves at exit.
    static union Holder {
        MainLoop loop;
        Holder() : loop() {}
        ~Holder() {}
    } holder;
    return holder.loop;
}

}  // namespace qm
