// LogLineHook: calls a function of the test with every line logged while it lives, on the logging
// thread and at the moment of logging, then hands the line on to the sink that was installed before
// (a LogCapture, say). Lets a test act at an exact point of code running on another thread, for
// example cancel a task right after it logged that its file is in place.
//
//     LogLineHook hook([&](std::wstring_view line) {
//         if (line.find(L"Download done") != std::wstring_view::npos) task->cancel();
//     });
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "sdk/src/common/util/system_log.h"

namespace qm::test {

class LogLineHook {
  public:
    // Make it while no other thread logs, and after anything onLine refers to.
    explicit LogLineHook(std::function<void(std::wstring_view line)> onLine);
    // Puts the previous sink back.
    ~LogLineHook();
    LogLineHook(const LogLineHook&) = delete;
    LogLineHook& operator=(const LogLineHook&) = delete;

  private:
    // Shared with the installed sink, which a logging thread may still hold briefly after the end.
    std::shared_ptr<SystemLogSink> previous_ = std::make_shared<SystemLogSink>();
};

}  // namespace qm::test
