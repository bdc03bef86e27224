/*
 * Runs a task inside submit itself, whose by-value pointer keeps the task alive while its finished
 * handlers run.
 */
#include "sdk/src/common/util/immediate_task_executor.h"

namespace qm {

void ImmediateTaskExecutor::submit(boost::shared_ptr<InstallerTask> task) {
    task->runToCompletion();
    task->finished.emit(*task);
}

std::vector<boost::shared_ptr<InstallerTask>> const& ImmediateTaskExecutor::pendingTasks() const {
    // Static, because the caller receives a reference.
    static std::vector<boost::shared_ptr<InstallerTask>> const none;
    return none;
}

}  // namespace qm
