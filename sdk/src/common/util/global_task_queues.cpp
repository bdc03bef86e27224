/*
 * Keeps the shared queues in one static array, with a parallel settings table that decides by
 * index how each is built, started and stopped.
 */
#include "sdk/src/common/util/global_task_queues.h"

#include <array>
#include <memory>

namespace qm {

namespace {

struct QueueSetting {
    int idleSleepMs;
    bool startAtOnce;
};

constexpr std::array<QueueSetting, kGlobalTaskQueueCount> kSettings{{
    {15, true},
    {15, true},
    {15, true},
    {1000, false},
    {1000, false},
}};

std::array<std::unique_ptr<TaskQueue>, kGlobalTaskQueueCount>& queues() {
    static std::array<std::unique_ptr<TaskQueue>, kGlobalTaskQueueCount> holder;
    return holder;
}

}  // namespace

void createGlobalTaskQueues() {
    auto& held = queues();
    for (std::size_t i = 0; i < kGlobalTaskQueueCount; ++i) {
        held[i].reset();
        held[i] = std::make_unique<TaskQueue>(false, kSettings[i].idleSleepMs);
    }
    // Starting waits until every slot is filled, so a task running on queue 0 can already look up
    // queue 4.
    for (std::size_t i = 0; i < kGlobalTaskQueueCount; ++i) {
        if (kSettings[i].startAtOnce) {
            held[i]->start();
        } else {
            held[i]->setAutoStart(true);
        }
    }
}

void destroyGlobalTaskQueues() {
    auto& held = queues();
    for (std::size_t i = 0; i < kGlobalTaskQueueCount; ++i) {
        if (held[i]) {
            // Auto-start goes off before the stop, so that a late post does not start the queue
            // again.
            if (!kSettings[i].startAtOnce) {
                held[i]->setAutoStart(false);
            }
            held[i]->stop(true);
        }
    }
    // Destroyed only after all have been stopped: until then, pointers to the other queues stay
    // valid.
    for (auto& queue : held) {
        queue.reset();
    }
}

TaskQueue* globalTaskQueue(std::size_t index) {
    return index < kGlobalTaskQueueCount ? queues()[index].get() : nullptr;
}

}  // namespace qm
