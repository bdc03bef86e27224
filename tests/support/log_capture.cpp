/*
 * Installs a sink that appends each line, with its warning flag, to a list under a mutex. The
 * readers work on a copy taken by lines(), and text() cuts the prefix off a line only when asked.
 * Captures that overlap must end in the reverse order of their making, since each puts back the
 * sink it found.
 */
#include "tests/support/log_capture.h"

#include <algorithm>
#include <string_view>

namespace qm::test {

std::wstring CapturedLogLine::text() const {
    // The first tag: a message may hold the other one.
    constexpr std::wstring_view kInfo = L":INFO] ";
    constexpr std::wstring_view kWarn = L":WARN] ";
    static_assert(kInfo.size() == kWarn.size());
    // npos is the largest value, so the minimum is the tag that was found, or the earlier of two.
    const std::size_t at = std::min(line.find(kInfo), line.find(kWarn));
    if (at == std::wstring::npos)
        return line;
    // Both tags are seven characters long, so one offset fits either: "[time:tag~thread:INFO]
    // Done\n" gives "Done".
    std::wstring result = line.substr(at + kInfo.size());
    if (!result.empty() && result.back() == L'\n')
        result.pop_back();
    return result;
}

LogCapture::LogCapture() {
    // The sink holds the shared state and not this object, so it can outlive the capture.
    previous_ = setSystemLogSink([state = state_](std::wstring_view line, bool warning) {
        std::lock_guard lock(state->mutex);
        state->lines.push_back({std::wstring(line), warning});
    });
}

LogCapture::~LogCapture() {
    setSystemLogSink(std::move(previous_));
}

std::vector<CapturedLogLine> LogCapture::lines() const {
    std::lock_guard lock(state_->mutex);
    // Copied under the lock, so callers can go through the lines while other threads log.
    return state_->lines;
}

std::vector<std::wstring> LogCapture::texts() const {
    std::vector<std::wstring> result;
    for (const CapturedLogLine& line : lines())
        result.push_back(line.text());
    return result;
}

std::vector<std::wstring> LogCapture::warningTexts() const {
    std::vector<std::wstring> result;
    for (const CapturedLogLine& line : lines())
        if (line.warning)
            result.push_back(line.text());
    return result;
}

// A line that holds the needle twice still counts once.
int LogCapture::countContaining(std::wstring_view needle) const {
    int count = 0;
    for (const CapturedLogLine& line : lines())
        if (line.text().find(needle) != std::wstring::npos)
            ++count;
    return count;
}

}  // namespace qm::test
