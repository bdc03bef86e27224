// ImmediateTaskExecutor: the executor of unattended mode. A submitted task runs to its end on the
// calling thread, and its `finished` has been emitted, before submit returns.
#pragma once

#include "sdk/src/common/util/task_executor.h"

namespace qm {

class ImmediateTaskExecutor final : public TaskExecutor {
  public:
    ImmediateTaskExecutor() = default;

    // Runs every step on this thread, then emits the task's `finished`. Reports nothing itself: a
    // failure stays in the task for its handlers and the caller.
    void submit(boost::shared_ptr<InstallerTask> task) override;
    // Nothing to stop.
    void stop() override {}
    // Always empty.
    std::vector<boost::shared_ptr<InstallerTask>> const& pendingTasks() const override;
    // Always 1.
    float progress() const override { return 1.0F; }
};

}  // namespace qm
