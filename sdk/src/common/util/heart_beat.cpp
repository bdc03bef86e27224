#include "sdk/src/common/util/heart_beat.h"

#include <chrono>
#include <memory>

#include "sdk/src/common/util/main_loop.h"

namespace qm {

namespace {

// On the loop's monotonic clock: a wall clock set back would otherwise silence the beat.
std::int64_t monotonicMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(mainLoop().now().time_since_epoch()).count();
}

std::unique_ptr<HeartBeat>& heartBeatHolder() {
    static std::unique_ptr<HeartBeat> holder;
    return holder;
}

}  // namespace

HeartBeat::HeartBeat() : lastBeat_(monotonicMillis()) {
    timer_.fired.then(tokens_.eventToken(), this, &HeartBeat::onTimer);
    beat.setWatcher([this] { updateTimer(); });
}

void HeartBeat::onTimer() {
    // Before the beat: a listener may destroy the heartbeat. One that leaves during it is noticed
    // at the next tick.
    updateTimer();
    if (monotonicMillis() > lastBeat_ + kMinimumGapMs) {
        lastBeat_ = monotonicMillis();
        beat.emit();
    }
}

void HeartBeat::updateTimer() {
    if (!beat.hasHandlers()) {
        timer_.stop();
    } else if (!timer_.isScheduled()) {
        timer_.start(kIntervalMs, true);
    }
}

void createHeartBeat() {
    auto& holder = heartBeatHolder();
    holder.reset();
    holder = std::make_unique<HeartBeat>();
}

void destroyHeartBeat() {
    heartBeatHolder().reset();
}

HeartBeat* heartBeat() {
    return heartBeatHolder().get();
}

}  // namespace qm
