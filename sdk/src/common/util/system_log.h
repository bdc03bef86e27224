// The system log (syslog) that every log line also goes to, behind a sink tests can replace.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qm {

// Receives each log line as it was built (wide text, trailing line feed included).
using SystemLogSink = std::function<void(std::wstring_view line, bool warning)>;

// Hands the line to the installed sink; by default syslog, with the text passed as an argument so
// that "%" in it is never interpreted. Any thread.
void writeSystemLog(std::wstring_view line, bool warning);

// Replaces the sink (an empty one restores syslog) and returns the previous one.
SystemLogSink setSystemLogSink(SystemLogSink sink);

}  // namespace qm
