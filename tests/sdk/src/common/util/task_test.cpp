/*
 * Checks how a task turns the outcome of its steps, exceptions and cancellation into a state and
 * an error. Most tests script the steps, call execute() for a single step or runToCompletion() for
 * a loop, and then read the state. Neither call reports the end: the tests emit the finished event
 * themselves, and its first handler, installed by the task, turns a cancelled failure into a
 * cancellation. The last tests run the loop on a second thread, so they share atomics with it and
 * wait for the first step before they interfere.
 */
#include "sdk/src/common/util/task.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <boost/exception/exception.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/thread.hpp>

#include "tests/support/wait_until.h"

namespace qm {
namespace {

// A task whose steps are scripted by the test; counts how often it is stepped.
class ScriptedTask : public Task {
  public:
    using Step = std::function<TaskState(ScriptedTask&)>;

    explicit ScriptedTask(std::deque<Step> steps = {}) : steps_(std::move(steps)) {}
    // Copies the Task part alone: the copy has no script and a count of zero. It is written out
    // because the atomic counter cannot be copied, which would delete the default copy
    // constructor.
    ScriptedTask(ScriptedTask const& other) : Task(other) {}

    // An empty script ends the task with Done, so a test that does not care about the steps can
    // leave them out.
    TaskState run() override {
        ++runCalls;
        if (steps_.empty()) {
            return TaskState::Done;
        }
        // The step leaves the queue before it is called, so it is used up even when it throws, and
        // the next run takes the following one.
        Step step = std::move(steps_.front());
        steps_.pop_front();
        return step(*this);
    }

    std::atomic<int> runCalls{0};

  private:
    std::deque<Step> steps_;
};

ScriptedTask::Step returns(TaskState state) {
    return [state](ScriptedTask&) { return state; };
}

template <typename Exception>
ScriptedTask::Step throws(Exception exception) {
    // The exception is held by value, so the step can throw it after the test's own object has
    // gone.
    return [exception](ScriptedTask&) -> TaskState { throw exception; };
}

// Has no std::exception base, so it can be caught only as a boost::exception.
struct BoostOnlyFailure : virtual boost::exception {};
// Matches both families and thereby shows which is tried first: the expected result is that of a
// standard exception.
struct DualFailure : std::runtime_error, virtual boost::exception {
    DualFailure() : std::runtime_error("dual failure") {}
};

TEST(TaskExecute, MapsExceptionsToErrorsInOrder) {
    struct Case {
        char const* name;
        ScriptedTask::Step step;
        std::wstring message;
        std::wstring detailContains;  // empty: no detail entry expected
    };
    // The first row also shows that exception text is decoded as UTF-8: the bytes C3 BC must
    // arrive as the single character U+00FC. The int has no text to offer, so its error has the
    // message entry alone.
    Case const cases[] = {
        {"standard", throws(std::runtime_error("disk \xc3\xbc full")), L"Unexpected error.",
         L"disk \u00fc full"},
        {"boost only", throws(BoostOnlyFailure()), L"Unexpected error: ", L"BoostOnlyFailure"},
        {"both families", throws(DualFailure()), L"Unexpected error.", L"dual failure"},
        {"anything else", throws(42), L"Unexpected error", L""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTask task({c.step});
        task.execute();
        EXPECT_EQ(task.state(), TaskState::Failed);
        Error const& error = task.error();
        ASSERT_FALSE(error.entries.empty());
        EXPECT_EQ(error.entries[0], (Error::Entry{L"Message", c.message}));
        if (c.detailContains.empty()) {
            EXPECT_EQ(error.entries.size(), 1u);
        } else {
            ASSERT_EQ(error.entries.size(), 2u);
            EXPECT_EQ(error.entries[1].first, L"Error");
            // A search rather than a comparison, as the detail may hold more than the expected
            // words, such as the boost text around the type name.
            EXPECT_NE(error.entries[1].second.find(c.detailContains), std::wstring::npos) << error.describe();
        }
    }
}

TEST(TaskExecute, StandardExceptionTextIsTheWholeDetail) {
    ScriptedTask task({throws(std::runtime_error("T"))});
    task.execute();
    EXPECT_EQ(task.error().entries, (Error::Entries{{L"Message", L"Unexpected error."}, {L"Error", L"T"}}));
}

TEST(TaskExecute, LeavesTheStateTheStepReturned) {
    // Running is among the states: execute() makes one step and leaves it to the caller to ask for
    // the next.
    for (TaskState const state :
         {TaskState::Running, TaskState::Done, TaskState::Failed, TaskState::Cancelled}) {
        ScriptedTask task({returns(state)});
        EXPECT_EQ(task.state(), TaskState::New);
        task.execute();
        EXPECT_EQ(task.state(), state);
    }
}

TEST(TaskExecute, StateIsRunningWhileTheStepRuns) {
    ScriptedTask task({[](ScriptedTask& self) {
        EXPECT_EQ(self.state(), TaskState::Running);
        return TaskState::Done;
    }});
    task.execute();
    EXPECT_EQ(task.runCalls, 1);
}

TEST(TaskCancel, BeforeTheFirstStepTheStepNeverRuns) {
    ScriptedTask task({returns(TaskState::Done)});
    // The flag is looked at before the step, so the scripted Done is neither reached nor recorded.
    task.cancel();
    task.execute();
    EXPECT_EQ(task.state(), TaskState::Cancelled);
    EXPECT_EQ(task.runCalls, 0);
}

TEST(TaskCancel, DuringAStepOverridesTheReturnedStateExceptDone) {
    struct Case {
        TaskState returned;
        TaskState recorded;
    };
    // Done is kept: the work completed before the flag was seen (a download already in place).
    Case const cases[] = {{TaskState::Done, TaskState::Done},
                          {TaskState::Running, TaskState::Cancelled},
                          {TaskState::Failed, TaskState::Cancelled}};
    for (Case const& c : cases) {
        SCOPED_TRACE(taskStateName(c.returned));
        ScriptedTask task({[&c](ScriptedTask& self) {
            self.cancel();
            return c.returned;
        }});
        task.execute();
        EXPECT_EQ(task.state(), c.recorded);
        // Emitting runs the task's own first handler, which must not alter what execute()
        // recorded: Done stays Done although the cancel flag is set.
        task.finished.emit(task);
        EXPECT_EQ(task.state(), c.recorded);
        // A cancellation is not a failure, so no error is stored, not even when the step returned
        // Failed.
        EXPECT_TRUE(task.error().empty());
    }
}

TEST(TaskCancel, AThrowingStepFailsEvenWhenCancelledUntilFinishedIsEmitted) {
    ScriptedTask task({[](ScriptedTask& self) -> TaskState {
        self.cancel();
        throw std::runtime_error("late");
    }});
    task.execute();
    // The exception wins at first: the flag alone does not turn this failure into a cancellation
    // until the event is emitted.
    EXPECT_EQ(task.state(), TaskState::Failed);

    task.finished.emit(task);
    EXPECT_EQ(task.state(), TaskState::Cancelled);
    // Entry 0 is the message and entry 1 the exception's text. The change of state leaves both in
    // place, so the reason can still be read.
    EXPECT_EQ(task.error().entries.at(1).second, L"late");
}

TEST(TaskFinished, FirstHandlerShowsACancelledFailureAsCancelledToLaterHandlers) {
    // The self-owned first handler must survive a shared pointer taking over the task.
    std::vector<boost::shared_ptr<ScriptedTask>> tasks{
        boost::make_shared<ScriptedTask>(std::deque<ScriptedTask::Step>{returns(TaskState::Failed)}),
        boost::shared_ptr<ScriptedTask>(new ScriptedTask({returns(TaskState::Failed)}))};
    // The two tasks differ in how shared ownership begins: make_shared builds the object in place,
    // while the other is built first and then handed to a shared pointer.
    for (auto& task : tasks) {
        EventTokenProvider observer;
        TaskState seen = TaskState::New;
        // Connected after construction, so it runs behind the task's own handler and sees the
        // state that one leaves.
        task->finished.connect(observer.eventToken(), [&](Task& t) { seen = t.state(); });
        task->execute();
        ASSERT_EQ(task->state(), TaskState::Failed);
        // Cancelled after the step has ended: the state is still Failed here, and only the emit
        // below changes it.
        task->cancel();
        task->finished.emit(*task);
        EXPECT_EQ(seen, TaskState::Cancelled);
    }
}

TEST(TaskFinished, UncancelledTaskKeepsItsEndState) {
    ScriptedTask task({returns(TaskState::Failed)});
    task.execute();
    task.finished.emit(task);
    EXPECT_EQ(task.state(), TaskState::Failed);
}

TEST(TaskFinished, OwnerMayDropTheLastReferenceInsideTheHandler) {
    // The usual pattern: an owner forgets its task when it ends.
    auto task = boost::make_shared<ScriptedTask>();
    boost::weak_ptr<ScriptedTask> const watch = task;
    EventTokenProvider owner;
    bool laterCalled = false;
    // Captures the pointer by reference, so the reset drops the last owning reference and destroys
    // the task while its event is still being emitted.
    task->finished.then(owner.eventToken(), [&] { task.reset(); });
    // Connected second, so it would run after the task is gone; the emission must notice this and
    // stop.
    task->finished.then(owner.eventToken(), [&] { laterCalled = true; });
    task->execute();

    // Taken beforehand because the shared pointer is empty once the first handler has run.
    Task& raw = *task;
    raw.finished.emit(raw);
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(laterCalled);
}

TEST(TaskLifetime, SharedOwnershipReleasesTheTask) {
    boost::weak_ptr<ScriptedTask> watch;
    {
        auto task = boost::make_shared<ScriptedTask>();
        watch = task;
        task->execute();
        task->finished.emit(*task);
    }
    // The handler that a task installs on itself must not own the task, or the count would not
    // reach zero here.
    EXPECT_TRUE(watch.expired());
}

TEST(TaskCopy, TakesStateAndADeepErrorCopyButNoHandlersOrCancelFlag) {
    ScriptedTask original;
    original.setError(Error(L"Outer"));
    original.error().setCause(Error(L"Inner"));
    // With no script this one step ends in Done, which the later cancel() does not change; the
    // original therefore has an end state, an error chain and a set flag to copy from.
    original.execute();
    original.cancel();

    auto copy = std::make_unique<ScriptedTask>(original);
    EXPECT_EQ(copy->state(), TaskState::Done);
    EXPECT_FALSE(copy->isCancelled());
    EXPECT_EQ(copy->finished.handlerCount(), 0u);
    // Different addresses with the same description show that the cause was duplicated, so the
    // copy's chain does not depend on the original's lifetime.
    EXPECT_NE(copy->error().cause.get(), original.error().cause.get());
    EXPECT_EQ(copy->error().describe(), original.error().describe());

    // Without the first handler, a cancelled copy keeps its end state on `finished`.
    copy->cancel();
    copy->finished.emit(*copy);
    EXPECT_EQ(copy->state(), TaskState::Done);
    EXPECT_EQ(original.finished.handlerCount(), 1u);
}

TEST(TaskSetError, ReplacesTheStoredErrorAndItsChain) {
    ScriptedTask task;
    task.setError(Error(L"First"));
    task.error().setCause(Error(L"First cause"));
    // The new error takes the place of the whole old one. If the cause stayed, the second error
    // would seem to stem from the first one's cause.
    task.setError(Error(L"Second"));
    EXPECT_EQ(task.error().entries, (Error::Entries{{L"Message", L"Second"}}));
    EXPECT_FALSE(task.error().cause);
}

TEST(TaskRunToCompletion, StepsUntilAnEndStateWithoutEmitting) {
    // Three Running steps and the final Done make the four runs checked below.
    ScriptedTask task({returns(TaskState::Running), returns(TaskState::Running), returns(TaskState::Running),
                       returns(TaskState::Done)});
    EventTokenProvider observer;
    int events = 0;
    task.finished.then(observer.eventToken(), [&] { ++events; });

    task.runToCompletion();
    EXPECT_EQ(task.runCalls, 4);
    EXPECT_EQ(task.state(), TaskState::Done);
    EXPECT_EQ(events, 0);
}

TEST(TaskRunToCompletion, StopsAtAFailureOrCancellation) {
    ScriptedTask failing(
        {returns(TaskState::Running), throws(std::runtime_error("x")), returns(TaskState::Done)});
    // The loop ends at the exception, the second step, so the scripted Done is left unused and the
    // count is 2.
    failing.runToCompletion();
    EXPECT_EQ(failing.state(), TaskState::Failed);
    EXPECT_EQ(failing.runCalls, 2);

    ScriptedTask cancelled({[](ScriptedTask& self) {
                                self.cancel();
                                return TaskState::Running;
                            },
                            returns(TaskState::Running)});
    // The step asked to be run again, but its cancel() turns Running into Cancelled, an end state,
    // so the second scripted step is not reached.
    cancelled.runToCompletion();
    EXPECT_EQ(cancelled.state(), TaskState::Cancelled);
    EXPECT_EQ(cancelled.runCalls, 1);
}

using test::waitUntil;

// Asks to be stepped again until released; counts its steps.
class LoopingTask : public Task {
  public:
    // The count goes up before release is read, so a waiting test knows that a step has begun, not
    // that it has ended.
    TaskState run() override {
        ++runCalls;
        return release ? TaskState::Done : TaskState::Running;
    }
    std::atomic<int> runCalls{0};
    std::atomic<bool> release{false};
};

TEST(TaskRunToCompletion, InterruptionOnlyShortensThePause) {
    LoopingTask task;
    std::atomic<bool> ended{false};
    std::atomic<bool> returnedNormally{false};
    // A boost thread, because std::thread has no interrupt().
    boost::thread worker([&] {
        // Its destructor sets the flag however the thread function is left, even by the
        // interruption's exception, so the wait below can give up early instead of running into
        // its time limit.
        struct MarkEnded {
            std::atomic<bool>& flag;
            ~MarkEnded() { flag = true; }
        } const mark{ended};
        task.runToCompletion();
        returnedNormally = true;  // not reached if the interruption escaped
    });
    EXPECT_TRUE(waitUntil([&] { return task.runCalls >= 1; }));
    worker.interrupt();
    // The loop goes on after the interruption: further steps run.
    int const callsAtInterrupt = task.runCalls;
    // Two further steps, not one: between them lies a whole turn of the loop that began after the
    // interrupt, so the loop must have got past it.
    EXPECT_TRUE(waitUntil([&] { return task.runCalls >= callsAtInterrupt + 2 || ended; }));
    task.release = true;
    worker.join();

    // True only if runToCompletion() returned; an interruption that escaped would have skipped the
    // assignment.
    EXPECT_TRUE(returnedNormally);
    EXPECT_EQ(task.state(), TaskState::Done);
}

TEST(TaskCancel, FromAnotherThreadEndsAStepLoop) {
    LoopingTask task;
    std::thread runner([&] { task.runToCompletion(); });
    EXPECT_TRUE(waitUntil([&] { return task.runCalls >= 1; }));
    // release is left unset, so the task goes on asking for steps and the join returns only if the
    // cancellation is seen by the loop on the other thread.
    task.cancel();
    runner.join();
    EXPECT_EQ(task.state(), TaskState::Cancelled);
}

}  // namespace
}  // namespace qm
