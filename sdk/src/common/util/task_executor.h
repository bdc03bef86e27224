// TaskExecutor: the service through which the installation engine runs its InstallerTasks. The
// launch sequence registers one implementation in a ContextScope before the engine starts.
#pragma once

#include <vector>

#include <boost/shared_ptr.hpp>

#include "sdk/src/common/util/installer_task.h"

namespace qm {

class TaskExecutor {
  public:
    virtual ~TaskExecutor() = default;

    virtual void submit(boost::shared_ptr<InstallerTask> task) = 0;
    virtual void stop() = 0;
    // Submitted tasks whose `finished` event has not been emitted yet, in submission order.
    virtual std::vector<boost::shared_ptr<InstallerTask>> const& pendingTasks() const = 0;
    // How far the outstanding work has come, from 0 to 1.
    virtual float progress() const = 0;

  protected:
    TaskExecutor() = default;
    TaskExecutor(TaskExecutor const&) = delete;
    TaskExecutor& operator=(TaskExecutor const&) = delete;
};

}  // namespace qm
