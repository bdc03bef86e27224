// waitForTaskEnd: lets a step that depends on another task's end (an install waiting for its package
// file) wait briefly instead of returning at once: the queue steps a running task again without a
// pause, so returning at once would spin its worker for the whole download.
#pragma once

#include <chrono>

#include "sdk/src/common/util/task.h"

namespace qm {

// Returns as soon as the task is in an end state, or after about limit; true when it has ended.
bool waitForTaskEnd(const Task& task, std::chrono::milliseconds limit);

}  // namespace qm
