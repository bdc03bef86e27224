// UsageTestTask: one scan of the usage tester: lists the programs that use the engine, then pauses on
// the tester's worker so that scans follow each other at a calm pace. Cancelling the task (as stopping
// its queue does) ends the pause at once.
#pragma once

#include <boost/shared_ptr.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/src/common/util/task.h"

namespace qm {

class UsageTestTask final : public Task {
  public:
    // Lists program names; runs on the task's worker thread.
    using Lister = std::function<std::vector<std::wstring>()>;

    static boost::shared_ptr<UsageTestTask> create(Lister lister, std::chrono::milliseconds pause);

    // Sets the cancel flag and wakes a pause in progress. Any thread.
    void cancel() override;

    // One step: programs = the lister's answer, then the pause (cut short by cancel); Done.
    TaskState run() override;

    // The result of the scan; read it once the task has ended.
    const std::vector<std::wstring>& programs() const noexcept { return programs_; }

  private:
    UsageTestTask(Lister lister, std::chrono::milliseconds pause);

    const Lister lister_;
    const std::chrono::milliseconds pause_;
    std::vector<std::wstring> programs_;
    std::mutex mutex_;
    std::condition_variable wake_;
};

}  // namespace qm
