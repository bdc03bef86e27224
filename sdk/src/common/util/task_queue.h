// TaskQueue: one worker thread that runs posted tasks one at a time, first in first out, and hands
// ended tasks back to the main thread, where their `Task::finished` events are emitted in the order
// the tasks ended.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/task.h"
#include "sdk/src/common/util/thread_callback.h"

namespace qm {

class TaskQueue {
  public:
    // Main thread. An auto-start queue starts its worker on a post and ends it once everything
    // posted has been handed back. An idle worker sleeps until a post or a stop wakes it: nothing else
    // gives it work, so idleSleepMs, the owner's setting, bounds no sleep.
    TaskQueue(bool autoStart, int idleSleepMs);
    // stop(false): tasks still pending or finished are released without their event.
    ~TaskQueue();
    TaskQueue(TaskQueue const&) = delete;
    TaskQueue& operator=(TaskQueue const&) = delete;

    // Any thread: appends the task; starts the worker of an auto-start queue that has none running,
    // otherwise wakes the worker from its idle sleep so the task is taken at once.
    void post(boost::shared_ptr<Task> task);

    // Starts the worker unless it runs; a previous worker that was told to stop is waited for first.
    // Never on the queue's own worker thread. When no thread can be made, throws and stays stopped
    // (post, which may start the worker, throws then too; the task is queued all the same).
    void start();
    // Cancels every pending task, tells the worker to end and waits for it (it ends after the step
    // it is running). With clear, the pending and finished tasks are then dropped without their
    // event. Never on the queue's own worker thread.
    void stop(bool clear);
    // The cancelling and the request to end, without waiting for the worker.
    void requestStop();

    void setAutoStart(bool autoStart) noexcept { autoStart_.store(autoStart); }
    // When a task fails, cancel the tasks queued behind it (they still end, and are handed back).
    void setCancelOnFailure(bool cancelOnFailure) noexcept { cancelOnFailure_.store(cancelOnFailure); }

    // True from a start until the worker has been told to end.
    bool isRunning() const noexcept { return running_.load(); }

  private:
    // The worker loop.
    void run();
    // Runs on the main thread when tasks have ended.
    void onMainThread();
    // Ends the worker's idle sleep; when it is busy, its next idle sleep ends at once.
    void wakeWorker();

    EventTokenProvider tokens_;
    std::atomic<bool> running_{false};
    // Serialises start and stop, which wait for the worker; the worker itself never takes it, so
    // waiting under it cannot deadlock (waiting under `mutex_` would: the worker needs that lock).
    std::mutex lifecycleMutex_;
    boost::thread worker_;
    // Guards the pending queue, the finished list and the wake-up request; never held while a task
    // is stepped or an event is emitted.
    boost::mutex mutex_;
    boost::condition_variable wakeUp_;
    bool wakeRequested_ = false;
    std::deque<boost::shared_ptr<Task>> pending_;
    std::vector<boost::shared_ptr<Task>> finished_;
    ThreadCallback callback_;
    std::atomic<bool> autoStart_;
    std::atomic<bool> cancelOnFailure_{false};
    // Expires with the queue, so a handler that destroys it ends the hand-back at once.
    std::shared_ptr<int> const alive_ = std::make_shared<int>(0);
};

}  // namespace qm
