// BackgroundTaskExecutor: the executor of the interactive installer. Tasks run one after the other
// on the worker of an auto-start TaskQueue; each failed task is reported once, as non-fatal, to the
// ErrorHandler in force when it is handed back on the main thread.
#pragma once

#include <vector>

#include <boost/shared_ptr.hpp>

#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/task_executor.h"
#include "sdk/src/common/util/task_queue.h"

namespace qm {

class BackgroundTaskExecutor final : public TaskExecutor {
  public:
    // Main thread. The queue starts on the first submission.
    BackgroundTaskExecutor();
    // The handlers connected to tasks go quiet first; the queue stops with its last reference.
    ~BackgroundTaskExecutor() override;

    // Main thread.
    void submit(boost::shared_ptr<InstallerTask> task) override;
    // Cancels the queued tasks and waits for the worker. The cancelled tasks stay pending until a
    // later submission restarts the worker and they are handed back.
    void stop() override;
    std::vector<boost::shared_ptr<InstallerTask>> const& pendingTasks() const override { return pending_; }
    // The mean progress of the pending tasks; 0 when there are none.
    float progress() const override;

    // Shared with the launch sequence, which sets cancel-on-failure on it.
    boost::shared_ptr<TaskQueue> queue() const { return queue_; }

  private:
    void onTaskFinished(Task& task);

    boost::shared_ptr<TaskQueue> queue_;
    std::vector<boost::shared_ptr<InstallerTask>> pending_;
    EventTokenProvider tokens_;
};

}  // namespace qm
