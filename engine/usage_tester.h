// UsageTester: for as long as it lives, lists the running programs that use the engine, about every
// two seconds, and announces each list on the main thread, so the installer can ask the user to close
// them. Scans never overlap: the next one starts only after the previous one has been handed back. One
// worker thread runs every scan.
#pragma once

#include <boost/filesystem/path.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "engine/usage_test_task.h"
#include "sdk/src/common/util/event_slot.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/task_queue.h"
#include "sdk/src/common/util/timer.h"

namespace qm {

class Task;

class UsageTester {
  public:
    using ProgramLister = UsageTestTask::Lister;

    // How long a scan pauses on the worker after listing, and how long the main loop then waits before
    // the next scan.
    static constexpr std::chrono::milliseconds kScanPause{1000};
    static constexpr std::chrono::milliseconds kNextScanDelay{1000};

    // Watches engineExecutablePath(). Main thread, like everything here; the first scan starts at once.
    UsageTester();
    // Watches the given executable.
    explicit UsageTester(boost::filesystem::path enginePath);
    // Scans with lister (called on the tester's worker) and the given pauses.
    UsageTester(ProgramLister lister, std::chrono::milliseconds scanPause,
                std::chrono::milliseconds nextScanDelay);
    // Stops the timer, then the worker: a scan in its pause is cut short, and no handler runs after.
    ~UsageTester();
    UsageTester(const UsageTester&) = delete;
    UsageTester& operator=(const UsageTester&) = delete;

    // Emitted after every scan with the programs found (duplicates kept, in process order).
    EventSlot<const std::vector<std::wstring>&> changed;

    // The result of the last scan that has been handed back.
    const std::vector<std::wstring>& programs() const noexcept { return programs_; }

  private:
    void scan();
    void onScanDone(Task& task);

    EventTokenProvider tokens_;
    const ProgramLister lister_;
    const std::chrono::milliseconds scanPause_;
    const std::chrono::milliseconds nextScanDelay_;
    // Declared after what the worker uses, so the worker is joined before those go.
    TaskQueue queue_;
    Timer timer_;
    std::vector<std::wstring> programs_;
};

}  // namespace qm
