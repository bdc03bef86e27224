#include "sdk/src/common/util/task_queue.h"

#include <utility>

namespace qm {

namespace {

// The queue whose worker runs on this thread, if any.
thread_local TaskQueue const* workerQueue = nullptr;

}  // namespace

TaskQueue::TaskQueue(bool autoStart, int /*idleSleepMs*/) : autoStart_(autoStart) {
    callback_.fired.then(tokens_.eventToken(), this, &TaskQueue::onMainThread);
}

TaskQueue::~TaskQueue() {
    stop(false);
}

void TaskQueue::post(boost::shared_ptr<Task> task) {
    bool startWorker = false;
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        pending_.push_back(std::move(task));
        // A task that posts to its own queue never starts a worker: the one it runs on goes on, or
        // is being replaced by a start that waits for it (starting here would wait for itself).
        startWorker = autoStart_.load() && !running_.load() && workerQueue != this;
        if (!startWorker) {
            wakeRequested_ = true;
        }
    }
    if (startWorker) {
        // Outside the lock: start() may wait for a worker that still needs the lock for its last pass.
        start();
    } else {
        wakeUp_.notify_all();
    }
}

void TaskQueue::start() {
    std::lock_guard lifecycle(lifecycleMutex_);
    if (running_.load()) {
        return;
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    running_.store(true);
    try {
        worker_ = boost::thread([this] { run(); });
    } catch (...) {
        // No worker: the queue must not look started, or no later start or post would make one.
        running_.store(false);
        throw;
    }
}

void TaskQueue::stop(bool clear) {
    std::lock_guard lifecycle(lifecycleMutex_);
    requestStop();
    if (worker_.joinable()) {
        worker_.join();
    }
    if (clear) {
        boost::lock_guard<boost::mutex> lock(mutex_);
        pending_.clear();
        finished_.clear();
    }
}

void TaskQueue::requestStop() {
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        for (auto const& task : pending_) {
            task->cancel();
        }
    }
    running_.store(false);
    wakeWorker();
}

void TaskQueue::wakeWorker() {
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        wakeRequested_ = true;
    }
    wakeUp_.notify_all();
}

void TaskQueue::run() {
    workerQueue = this;
    while (running_.load()) {
        boost::shared_ptr<Task> front;
        {
            boost::unique_lock<boost::mutex> lock(mutex_);
            bool handedOver = false;
            while (!pending_.empty() && isEndState(pending_.front()->state())) {
                if (cancelOnFailure_.load() && pending_.front()->state() == TaskState::Failed) {
                    for (auto const& task : pending_) {
                        if (task->state() != TaskState::Failed) {
                            task->cancel();
                        }
                    }
                }
                finished_.push_back(std::move(pending_.front()));
                pending_.pop_front();
                handedOver = true;
            }
            if (handedOver) {
                // Only sets a flag and queues a main-loop call, so it is safe under the lock.
                callback_.trigger();
            }
            if (pending_.empty()) {
                // No clock ends this sleep: only a post or a stop gives an empty queue work, and both
                // wake it.
                wakeUp_.wait(lock, [this] { return wakeRequested_; });
                wakeRequested_ = false;
                continue;
            }
            front = pending_.front();
        }
        front->execute();
    }
}

void TaskQueue::onMainThread() {
    std::weak_ptr<int> const alive = alive_;
    std::vector<boost::shared_ptr<Task>> ended;
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        ended.swap(finished_);
    }
    for (auto const& task : ended) {
        task->finished.emit(*task);
        if (alive.expired()) {
            return;  // a handler destroyed the queue; the rest go without their event
        }
    }
    bool endWorker = false;
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        if (autoStart_.load() && pending_.empty()) {
            running_.store(false);
            endWorker = true;
        }
    }
    if (endWorker) {
        // The ended worker is joined by the next start.
        wakeWorker();
    }
}

}  // namespace qm
