// Task: background work run in bounded steps. Runners call execute() per step (which
// turns a thrown exception into the task's Error) until the state is an end state, then emit
// `finished` once.
#pragma once

#include <atomic>

#include <boost/smart_ptr/enable_shared_from_raw.hpp>

#include "sdk/src/common/util/error.h"
#include "sdk/src/common/util/event_slot.h"
#include "sdk/src/common/util/task_state.h"

namespace qm {

class Task : public boost::enable_shared_from_raw {
  public:
    // Emitted with the task once it has ended. Its first handler, connected by the constructor,
    // turns the state into Cancelled when the cancel flag is set, unless the task ended Done.
    EventSlot<Task&> finished;

    virtual ~Task() = 0;
    Task& operator=(Task const&) = delete;

    // Sets the cancel flag; a running step is not interrupted. Safe from any thread.
    virtual void cancel();

    // One step: does a bounded piece of work and returns the state the task is in afterwards.
    // Never returns New.
    virtual TaskState run() = 0;

    // Runs one step, mapping exceptions to an Error and state Failed. For runners only. A cancel
    // flag set while the step ran turns Running or Failed into Cancelled; Done is kept.
    void execute();

    // Runs steps on the calling thread until the task has ended, pausing 100 ms (interruptible;
    // an interruption is swallowed) between steps that return Running. Does not emit `finished`.
    void runToCompletion();

    bool isCancelled() const noexcept { return cancelled_.load(); }
    TaskState state() const noexcept { return state_.load(); }

    // Written only by the stepping thread; read it after the task has ended.
    Error const& error() const noexcept { return error_; }
    Error& error() noexcept { return error_; }
    void setError(Error error) noexcept;

  protected:
    Task();
    // The copy keeps the state and a deep copy of the error; its `finished` is a new, empty slot
    // (without the first handler), its cancel flag is clear and its self-ownership its own.
    Task(Task const& other);

    // How long runToCompletion pauses between steps that return Running.
    static constexpr int kRunToCompletionPauseMs = 100;

  private:
    // The state to record for `state` given the cancel flag.
    TaskState cancelledState(TaskState state) const noexcept;
    void onFinished();

    std::atomic<TaskState> state_{TaskState::New};
    Error error_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace qm
