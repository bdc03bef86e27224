/*
 * Feeds installer tasks to one TaskQueue and keeps its own list of those not yet handed back.
 * submit connects a handler, lists the task and posts it; when the task signals that it finished,
 * onTaskFinished reports a failure and drops it from the list. progress averages over that same
 * list.
 */
#include "sdk/src/common/util/background_task_executor.h"

#include <algorithm>
#include <boost/make_shared.hpp>

#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/error_handler.h"
#include "sdk/src/common/util/logging.h"

namespace qm {

namespace {

constexpr int kIdleSleepMs = 1000;

}  // namespace

BackgroundTaskExecutor::BackgroundTaskExecutor()
    : queue_(boost::make_shared<TaskQueue>(true, kIdleSleepMs)) {}

BackgroundTaskExecutor::~BackgroundTaskExecutor() = default;

void BackgroundTaskExecutor::submit(boost::shared_ptr<InstallerTask> task) {
    // Connected before the post, so a task that ends quickly still finds its handler.
    task->finished.connect(tokens_.eventToken(), [this](Task& ended) { onTaskFinished(ended); });
    pending_.push_back(task);
    queue_->post(std::move(task));
}

void BackgroundTaskExecutor::stop() {
    queue_->stop(false);
}

float BackgroundTaskExecutor::progress() const {
    if (pending_.empty()) {
        return 0.0F;
    }
    float sum = 0.0F;
    for (auto const& task : pending_) {
        sum += task->progress();
    }
    // Finished tasks no longer count, so the mean can fall: tasks at 1.0 and 0.5 give 0.75, then
    // 0.5 once the first is dropped.
    return sum / static_cast<float>(pending_.size());
}

void BackgroundTaskExecutor::onTaskFinished(Task& task) {
    // The task leaves the pending list after the report, also when the report throws.
    struct Forget {
        std::vector<boost::shared_ptr<InstallerTask>>& pending;
        Task const& task;
        ~Forget() {
            auto const found = std::find_if(pending.begin(), pending.end(), [this](auto const& entry) {
                return static_cast<Task const*>(entry.get()) == &task;
            });
            if (found != pending.end()) {
                // This releases the list's share of the task, so nothing may use the reference
                // afterwards.
                pending.erase(found);
            }
        }
    } const forget{pending_, task};
    // A task that ended in another state, such as cancelled, is dropped without a report.
    if (task.state() != TaskState::Failed) {
        return;
    }
    if (ContextScope::isRegistered<ErrorHandler>()) {
        ContextScope::get<ErrorHandler>()->nonFatalError(task.error());
    } else {
        // Nobody to tell: keep the failure in the log rather than lose it.
        logWarning(L"Task failed with no error handler registered:\n" + task.error().describe());
    }
}

}  // namespace qm
