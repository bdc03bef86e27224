/*
 * Runs a task through immediate_ and then reports its failure if it is a plug-in task.
 */
#include "app/reporting_immediate_task_executor.h"

#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/error_handler.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/plugin_task.h"

namespace qm {

void ReportingImmediateTaskExecutor::submit(boost::shared_ptr<InstallerTask> task) {
    // The pointer is copied, not moved, because the task's state and error are read after it has
    // run.
    immediate_.submit(task);
    if (task->state() != TaskState::Failed || dynamic_cast<const PluginTask*>(task.get()) == nullptr)
        return;
    if (ContextScope::isRegistered<ErrorHandler>())
        ContextScope::get<ErrorHandler>()->nonFatalError(task->error());
    else
        logWarning(L"Task failed with no error handler registered:\n" + task->error().describe());
}

}  // namespace qm
