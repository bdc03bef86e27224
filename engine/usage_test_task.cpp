#include "engine/usage_test_task.h"

#include <utility>

namespace qm {

boost::shared_ptr<UsageTestTask> UsageTestTask::create(Lister lister, std::chrono::milliseconds pause) {
    return boost::shared_ptr<UsageTestTask>(new UsageTestTask(std::move(lister), pause));
}

UsageTestTask::UsageTestTask(Lister lister, std::chrono::milliseconds pause)
    : lister_(std::move(lister)), pause_(pause) {}

void UsageTestTask::cancel() {
    {
        // Under the lock, so a pause that is about to begin sees the flag.
        std::lock_guard lock(mutex_);
        Task::cancel();
    }
    wake_.notify_all();
}

TaskState UsageTestTask::run() {
    programs_ = lister_();
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, pause_, [this] { return isCancelled(); });
    return TaskState::Done;
}

}  // namespace qm
