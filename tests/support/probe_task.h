// ProbeTask: an InstallerTask whose steps a test scripts; it counts its steps, remembers the thread
// that ran the last one and reports the progress the test sets.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "sdk/src/common/util/installer_task.h"

namespace qm::test {

class ProbeTask final : public InstallerTask {
  public:
    using Step = std::function<TaskState(ProbeTask&)>;

    // Without a step every step returns Done.
    explicit ProbeTask(Step step = {}) : step_(std::move(step)) {}

    TaskState run() override {
        {
            std::lock_guard lock(mutex_);
            steppedOn_ = std::this_thread::get_id();
        }
        steps.fetch_add(1);
        return step_ ? step_(*this) : TaskState::Done;
    }

    float progress() const override { return progressValue.load(); }
    std::wstring statusText() const override { return L"Probing"; }

    // The thread that ran the last step (no thread before the first).
    std::thread::id steppedOn() const {
        std::lock_guard lock(mutex_);
        return steppedOn_;
    }

    std::atomic<int> steps{0};
    std::atomic<float> progressValue{0.0F};

  private:
    Step step_;
    mutable std::mutex mutex_;
    std::thread::id steppedOn_;
};

}  // namespace qm::test
