#include "sdk/src/common/util/task.h"

#include <exception>

#include <boost/chrono/duration.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>
#include <boost/thread/thread_only.hpp>

#include "sdk/src/common/util/utf.h"

namespace qm {

Task::Task() {
    // Owned by the task itself, so this handler lives as long as the task and runs first.
    finished.then(boost::shared_from_raw(this), this, &Task::onFinished);
}

Task::Task(Task const& other)
    : boost::enable_shared_from_raw(),
      finished(),
      state_(other.state()),
      error_(other.error_),
      cancelled_(false) {}

Task::~Task() = default;

void Task::cancel() {
    cancelled_.store(true);
}

void Task::setError(Error error) noexcept {
    error_ = std::move(error);
}

void Task::execute() {
    state_.store(TaskState::Running);
    if (isCancelled()) {
        state_.store(TaskState::Cancelled);
        return;
    }
    try {
        TaskState const next = run();
        state_.store(cancelledState(next));
        return;
    } catch (std::exception const& e) {
        setError(Error(L"Unexpected error.", {{L"Error", utf8ToWide(e.what())}}));
    } catch (boost::exception const& e) {
        setError(
            Error(L"Unexpected error: ", {{L"Error", utf8ToWide(boost::diagnostic_information(e, true))}}));
    } catch (...) {
        setError(Error(L"Unexpected error"));
    }
    state_.store(TaskState::Failed);
}

void Task::runToCompletion() {
    execute();
    while (state() == TaskState::Running) {
        try {
            boost::this_thread::sleep_for(boost::chrono::milliseconds(kRunToCompletionPauseMs));
        } catch (boost::thread_interrupted const&) {
            // An interruption only cuts the pause short; the task still runs to its end.
        }
        execute();
    }
}

TaskState Task::cancelledState(TaskState state) const noexcept {
    // Work that completed stays completed: a cancel that came too late to stop it (a download
    // already renamed into place) must not make it look undone.
    if (state == TaskState::Done || !isCancelled()) {
        return state;
    }
    return TaskState::Cancelled;
}

void Task::onFinished() {
    state_.store(cancelledState(state_.load()));
}

}  // namespace qm
