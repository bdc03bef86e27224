/*
 * Passes each line to a replaceable sink, or to syslog when none is installed. The mutex guards
 * only the pointer to the sink, so lines from several threads can be inside one sink at once.
 */
#include "sdk/src/common/util/system_log.h"

#include <syslog.h>

#include <memory>
#include <mutex>
#include <utility>

#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

std::mutex sinkMutex;
std::shared_ptr<const SystemLogSink> installedSink;  // null: syslog

void writeToSyslog(std::wstring_view line, bool warning) {
    std::string text = wideToUtf8(line);
    // Drops the one line feed that ends a log line, since syslog entries are separate already.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    ::syslog(LOG_USER | (warning ? LOG_WARNING : LOG_INFO), "%s", text.c_str());
}

}  // namespace

void writeSystemLog(std::wstring_view line, bool warning) {
    // This copy shares ownership, so a sink replaced by another thread meanwhile lives until the
    // call returns.
    std::shared_ptr<const SystemLogSink> sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = installedSink;
    }
    // Called outside the lock: a sink may be slow or log itself.
    if (sink)
        (*sink)(line, warning);
    else
        writeToSyslog(line, warning);
}

SystemLogSink setSystemLogSink(SystemLogSink sink) {
    auto next = sink ? std::make_shared<const SystemLogSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(sinkMutex);
    std::shared_ptr<const SystemLogSink> previous = std::exchange(installedSink, std::move(next));
    // With no sink installed before, the result is empty; handing it back to this function
    // restores syslog.
    return previous ? *previous : SystemLogSink();
}

}  // namespace qm
