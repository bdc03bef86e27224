// LogCapture: collects the lines that logInfo and logWarning hand to the system log while it lives
// (it replaces the system-log sink and puts the previous one back), so a test can check what was
// logged without reading the log file. Lines may come from any thread.
//
//     LogCapture log;
//     makeWorldWritable("/missing");
//     EXPECT_EQ(log.countContaining(L"Could not set permissions on '"), 1);
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/src/common/util/system_log.h"

namespace qm::test {

struct CapturedLogLine {
    std::wstring line;  // the whole line, "[time:tag~thread:LEVEL] text\n"
    bool warning = false;
    // The message part: what follows ":INFO] " or ":WARN] ", without the final line feed.
    std::wstring text() const;
};

class LogCapture {
  public:
    LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture();

    std::vector<CapturedLogLine> lines() const;
    // The message parts of all lines, in order.
    std::vector<std::wstring> texts() const;
    // The message parts of the warning lines, in order.
    std::vector<std::wstring> warningTexts() const;
    // How many lines hold needle anywhere in their message part.
    int countContaining(std::wstring_view needle) const;

  private:
    // Shared with the installed sink: a thread that copied the sink just before this capture ended
    // may still call it, and must find the lines alive.
    struct State {
        std::mutex mutex;
        std::vector<CapturedLogLine> lines;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    SystemLogSink previous_;
};

}  // namespace qm::test
