/*
 * An executor that runs a task inside submit() is checked with a probe task whose step function
 * looks at the executor while it runs. The executor must look idle throughout, and a failure must
 * stay in the task.
 */
#include "sdk/src/common/util/immediate_task_executor.h"

#include <gtest/gtest.h>

#include <vector>

#include <boost/make_shared.hpp>

#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/error_handler.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "tests/support/probe_task.h"

namespace qm {
namespace {

using test::ProbeTask;

// Counts both severities together, since the test expects neither.
class CountingErrorHandler final : public ErrorHandler {
  public:
    void fatalError(Error const&) override { ++reports; }
    void nonFatalError(Error const&) override { ++reports; }
    int reports = 0;
};

TEST(ImmediateTaskExecutor, RunsTheTaskToItsEndAndEmitsFinishedBeforeSubmitReturns) {
    ImmediateTaskExecutor executor;
    std::vector<std::size_t> pendingSeen;
    std::vector<float> progressSeen;
    auto const task = boost::make_shared<ProbeTask>([&](ProbeTask& self) {
        pendingSeen.push_back(executor.pendingTasks().size());
        progressSeen.push_back(executor.progress());
        // The step being run is already counted, so the body sees 1, 2 and 3 and ends the task on
        // its third step.
        return self.steps.load() < 3 ? TaskState::Running : TaskState::Done;
    });
    bool finished = false;
    EventTokenProvider owner;
    task->finished.then(owner.eventToken(), [&] {
        finished = true;
        // Checked inside the handler, because the list must be empty when `finished` is emitted,
        // not just after submit() returns.
        EXPECT_TRUE(executor.pendingTasks().empty());
    });
    executor.submit(task);
    EXPECT_TRUE(finished);
    EXPECT_EQ(task->state(), TaskState::Done);
    EXPECT_EQ(task->steps.load(), 3);
    EXPECT_EQ(task->steppedOn(), std::this_thread::get_id());
    // Even the running task is not listed as pending, and progress stays at 1 in all three steps.
    EXPECT_EQ(pendingSeen, (std::vector<std::size_t>{0, 0, 0}));
    EXPECT_EQ(progressSeen, (std::vector<float>{1.0F, 1.0F, 1.0F}));
    EXPECT_EQ(executor.progress(), 1.0F);
}

TEST(ImmediateTaskExecutor, LeavesAFailureInTheTaskAndReportsNothing) {
    CountingErrorHandler handler;
    // Makes the counting handler the current one while the test runs, so a report from the
    // executor would be seen.
    ContextScope scope{static_cast<ErrorHandler*>(&handler)};
    ImmediateTaskExecutor executor;
    auto const task = boost::make_shared<ProbeTask>([](ProbeTask& self) {
        self.setError(Error(L"Unzip failed."));
        return TaskState::Failed;
    });
    executor.submit(task);
    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(task->error().entries.front().second, L"Unzip failed.");
    EXPECT_EQ(handler.reports, 0);
}

}  // namespace
}  // namespace qm
