// The runtime's five general-purpose task queues, made by the first acquireRuntime and destroyed
// by the last releaseRuntime: three started at once with a short idle sleep, two that start on
// their first post.
#pragma once

#include <cstddef>

#include "sdk/src/common/util/task_queue.h"

namespace qm {

inline constexpr std::size_t kGlobalTaskQueueCount = 5;

// Main thread. Makes the five queues (destroying any left from before), starts the first three and
// sets auto-start on the last two.
void createGlobalTaskQueues();
// Main thread. Stops every queue with clearing, waits for their workers and destroys them.
void destroyGlobalTaskQueues();
// The queue at index (0 to 4), or null while the queues are down.
TaskQueue* globalTaskQueue(std::size_t index);

}  // namespace qm
