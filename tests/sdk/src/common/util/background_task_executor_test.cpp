/*
 * Submits probe tasks to a BackgroundTaskExecutor and checks how it lists, reports, cancels and
 * forgets them. Results come back through the event loop, so a test submits, releases a held task
 * through an atomic flag, and then runs the loop until pendingTasks() is empty. Failures go to the
 * ErrorHandler registered in a ContextScope, here one that records them, or to the log when none
 * is registered. Held tasks fix the order of events, which would otherwise depend on timing.
 */
#include "sdk/src/common/util/background_task_executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/error_handler.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/logging.h"
#include "tests/support/probe_task.h"
#include "tests/support/sandbox_root.h"

namespace qm {
namespace {

using test::ProbeTask;

// Remembers every report and how many tasks the executor still listed while it was made.
class RecordingErrorHandler final : public ErrorHandler {
  public:
    // Without an executor the pending count is recorded as 0. A given executor must outlive the
    // reports, since it is asked again at each one.
    explicit RecordingErrorHandler(TaskExecutor const* executor = nullptr) : executor_(executor) {}

    void fatalError(Error const& error) override { fatal.push_back(error.entries.front().second); }
    // Keeps the text of the first entry alone, so the error must have at least one entry.
    void nonFatalError(Error const& error) override {
        nonFatal.push_back(error.entries.front().second);
        pendingDuringReport.push_back(executor_ != nullptr ? executor_->pendingTasks().size() : 0);
    }

    std::vector<std::wstring> fatal;
    std::vector<std::wstring> nonFatal;
    std::vector<std::size_t> pendingDuringReport;

  private:
    TaskExecutor const* executor_;
};

// Steps return Running until the test releases (or cancels) the task.
ProbeTask::Step heldUntil(std::atomic<bool>& release) {
    // The flag is captured by reference and must outlive the task's steps. It is atomic because
    // the test may write it while a step reads it.
    return [&release](ProbeTask&) { return release.load() ? TaskState::Done : TaskState::Running; };
}

ProbeTask::Step failsWith(std::wstring message) {
    // The message is captured by value, since the step runs after failsWith has returned. The
    // error is set before Failed is returned, so it is there when the failure is handled.
    return [message](ProbeTask& self) {
        self.setError(Error(message));
        return TaskState::Failed;
    };
}

// The member order matters: the handler takes the executor's address, and the scope takes the
// handler's. Destruction runs the other way, so the registration ends before the handler does, and
// the handler before the executor.
class BackgroundTaskExecutorTest : public ::testing::Test {
  protected:
    BackgroundTaskExecutor executor;
    RecordingErrorHandler handler{&executor};
    ContextScope scope{static_cast<ErrorHandler*>(&handler)};
};

TEST_F(BackgroundTaskExecutorTest, ProgressIsTheMeanOfThePendingTasks) {
    // With no tasks there is nothing to average, and the progress is exactly 0.
    EXPECT_EQ(executor.progress(), 0.0F);
    std::atomic<bool> release{false};
    auto const half = boost::make_shared<ProbeTask>(heldUntil(release));
    half->progressValue = 0.5F;
    auto const full = boost::make_shared<ProbeTask>();
    full->progressValue = 1.0F;
    executor.submit(half);
    executor.submit(full);
    // Both are still listed whatever has run so far, because the event loop has not been run since
    // they were submitted.
    EXPECT_EQ(executor.pendingTasks().size(), 2U);
    // (0.5 + 1.0) / 2 = 0.75.
    EXPECT_FLOAT_EQ(executor.progress(), 0.75F);
    release = true;
    ASSERT_TRUE(runEventLoopUntil([&] { return executor.pendingTasks().empty(); }));
    EXPECT_EQ(executor.progress(), 0.0F);
    EXPECT_TRUE(handler.nonFatal.empty());
}

TEST_F(BackgroundTaskExecutorTest, FailedTaskIsReportedOnceAndThenForgotten) {
    auto const failing = boost::make_shared<ProbeTask>(failsWith(L"Could not install."));
    auto const fine = boost::make_shared<ProbeTask>();
    executor.submit(failing);
    executor.submit(fine);
    ASSERT_TRUE(runEventLoopUntil([&] { return executor.pendingTasks().empty(); }));
    // Delivers what is still queued, so that a second report of the same failure would show up in
    // the count below.
    runPendingEvents();
    EXPECT_EQ(handler.nonFatal, std::vector<std::wstring>{L"Could not install."});
    // Still listed while it was reported (with the task behind it, or not, depending on timing).
    ASSERT_EQ(handler.pendingDuringReport.size(), 1U);
    // The count is 1 if only the failing task was still listed and 2 if the fine one was too.
    EXPECT_GE(handler.pendingDuringReport.front(), 1U);
    EXPECT_TRUE(handler.fatal.empty());
    EXPECT_EQ(fine->state(), TaskState::Done);
}

TEST_F(BackgroundTaskExecutorTest, CancelOnFailureGivesOneReportForTheWholeRun) {
    executor.queue()->setCancelOnFailure(true);
    std::atomic<bool> release{false};
    // Fails only once released, so the other two are sure to be queued behind it when the failure
    // comes. Failing at once could beat their submission.
    auto const failing = boost::make_shared<ProbeTask>([&](ProbeTask& self) {
        if (!release.load()) {
            return TaskState::Running;
        }
        self.setError(Error(L"First failed."));
        return TaskState::Failed;
    });
    auto const second = boost::make_shared<ProbeTask>();
    auto const third = boost::make_shared<ProbeTask>();
    for (auto const& task : {failing, second, third}) {
        executor.submit(task);
    }
    release = true;
    ASSERT_TRUE(runEventLoopUntil([&] { return executor.pendingTasks().empty(); }));
    // The two cancelled tasks add no reports of their own.
    EXPECT_EQ(handler.nonFatal, std::vector<std::wstring>{L"First failed."});
    EXPECT_EQ(second->state(), TaskState::Cancelled);
    EXPECT_EQ(third->state(), TaskState::Cancelled);
}

TEST_F(BackgroundTaskExecutorTest, StoppedTasksStayPendingUntilTheNextSubmissionHandsThemBack) {
    // Stays false, so the held task can end only by being cancelled.
    std::atomic<bool> never{false};
    auto const held = boost::make_shared<ProbeTask>(heldUntil(never));
    auto const queued = boost::make_shared<ProbeTask>();
    executor.submit(held);
    executor.submit(queued);
    executor.stop();
    // stop() marks the tasks as cancelled at once, but that is not yet their final state, which is
    // checked after they are handed back.
    EXPECT_TRUE(held->isCancelled());
    EXPECT_TRUE(queued->isCancelled());
    runPendingEvents();
    // Running the events is not enough to clear the list: both stopped tasks are still there.
    EXPECT_EQ(executor.pendingTasks().size(), 2U);

    auto const later = boost::make_shared<ProbeTask>();
    executor.submit(later);
    ASSERT_TRUE(runEventLoopUntil([&] { return executor.pendingTasks().empty(); }));
    EXPECT_EQ(held->state(), TaskState::Cancelled);
    EXPECT_EQ(queued->state(), TaskState::Cancelled);
    // The queued task was cancelled before its first step, while the one submitted after the stop
    // runs normally.
    EXPECT_EQ(queued->steps.load(), 0);
    EXPECT_EQ(later->state(), TaskState::Done);
    EXPECT_TRUE(handler.nonFatal.empty());
}

TEST(BackgroundTaskExecutor, FailureWithoutAnErrorHandlerIsLogged) {
    test::processSandboxRoot();
    // Uses no fixture, as that would register a handler. One left over from elsewhere would take
    // the report and the log would stay empty.
    ASSERT_FALSE(ContextScope::isRegistered<ErrorHandler>());
    BackgroundTaskExecutor executor;
    executor.submit(boost::make_shared<ProbeTask>(failsWith(L"Nobody listens to this.")));
    ASSERT_TRUE(runEventLoopUntil([&] { return executor.pendingTasks().empty(); }));
    EXPECT_NE(readLogFile().find(L"Nobody listens to this."), std::wstring::npos);
}

TEST(BackgroundTaskExecutor, DestroyedExecutorNoLongerHandlesItsTasks) {
    // Given no executor, because the one in this test is destroyed before the handler is last
    // used.
    RecordingErrorHandler handler;
    ContextScope scope{static_cast<ErrorHandler*>(&handler)};
    std::atomic<bool> release{false};
    // Held until the executor is gone, so the failure cannot happen while it is still there to
    // report it.
    auto const task = boost::make_shared<ProbeTask>([&](ProbeTask& self) {
        if (!release.load()) {
            return TaskState::Running;
        }
        self.setError(Error(L"Failed after the executor went."));
        return TaskState::Failed;
    });
    bool handedBack = false;
    EventTokenProvider owner;
    // The test's own subscription shows when the task is handed back, since there is no executor
    // left to ask.
    task->finished.then(owner.eventToken(), [&] { handedBack = true; });
    boost::shared_ptr<TaskQueue> queue;
    {
        BackgroundTaskExecutor executor;
        queue = executor.queue();
        executor.submit(task);
    }
    // The launch sequence's reference keeps the queue, and the task, going.
    release = true;
    ASSERT_TRUE(runEventLoopUntil([&] { return handedBack; }));
    EXPECT_EQ(task->state(), TaskState::Failed);
    // The handler is still registered at this point, so an empty list means that the executor's
    // reporting ended with it.
    EXPECT_TRUE(handler.nonFatal.empty());
}

}  // namespace
}  // namespace qm
