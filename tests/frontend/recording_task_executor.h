// RecordingTaskExecutor: a TaskExecutor for tests that keeps every submitted task, in order, and runs
// none of them, so a test sees exactly what an action scheduled.
#pragma once

#include <boost/shared_ptr.hpp>
#include <vector>

#include "sdk/src/common/util/installer_task.h"
#include "sdk/src/common/util/task_executor.h"

namespace qm::test {

class RecordingTaskExecutor final : public TaskExecutor {
  public:
    void submit(boost::shared_ptr<InstallerTask> task) override { tasks_.push_back(std::move(task)); }
    void stop() override { ++stops; }
    const std::vector<boost::shared_ptr<InstallerTask>>& pendingTasks() const override { return tasks_; }
    float progress() const override { return 0; }

    int stops = 0;

  private:
    std::vector<boost::shared_ptr<InstallerTask>> tasks_;
};

}  // namespace qm::test
