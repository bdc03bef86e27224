// TaskState: where a Task stands; what each step of a task returns.
#pragma once

#include <cstdint>
#include <ostream>

namespace qm {

enum class TaskState : std::int32_t {
    New = 0,        // made, no step run yet
    Running = 1,    // a step is running, or the last step asked to be called again
    Done = 2,       // finished successfully
    Failed = 3,     // finished with an error
    Cancelled = 4,  // finished because it was cancelled
};

// Done, Failed and Cancelled: the task will not be stepped again.
constexpr bool isEndState(TaskState state) noexcept {
    return state == TaskState::Done || state == TaskState::Failed || state == TaskState::Cancelled;
}

// For logs and test failure messages.
constexpr char const* taskStateName(TaskState state) noexcept {
    switch (state) {
        case TaskState::New:
            return "New";
        case TaskState::Running:
            return "Running";
        case TaskState::Done:
            return "Done";
        case TaskState::Failed:
            return "Failed";
        case TaskState::Cancelled:
            return "Cancelled";
    }
    return "Unknown";
}

inline std::ostream& operator<<(std::ostream& out, TaskState state) {
    return out << taskStateName(state);
}

}  // namespace qm
