// ReportingImmediateTaskExecutor: the executor of unattended mode. It runs each task to its end on
// the calling thread as the ImmediateTaskExecutor does, and then reports a failed plug-in task (a
// download, unzip or removal that went wrong) to the ErrorHandler in force as non-fatal, as the
// background executor of the window does, so an unattended run never ends "successfully" after a
// failed install.
#pragma once

#include "sdk/src/common/util/immediate_task_executor.h"
#include "sdk/src/common/util/task_executor.h"

namespace qm {

class ReportingImmediateTaskExecutor final : public TaskExecutor {
  public:
    ReportingImmediateTaskExecutor() = default;

    // Runs the task, emits its `finished`, then reports it when it failed and is a PluginTask. Other
    // tasks (the catalogue reload) have an owner that reports their failure itself.
    void submit(boost::shared_ptr<InstallerTask> task) override;
    // Nothing to stop.
    void stop() override { immediate_.stop(); }
    // Always empty.
    std::vector<boost::shared_ptr<InstallerTask>> const& pendingTasks() const override {
        return immediate_.pendingTasks();
    }
    // Always 1.
    float progress() const override { return immediate_.progress(); }

  private:
    ImmediateTaskExecutor immediate_;
};

}  // namespace qm
