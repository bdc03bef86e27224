#include "tests/support/log_capture.h"

namespace qm::test {

std::wstring CapturedLogLine::text() const {
    for (const std::wstring_view tag : {std::wstring_view(L":INFO] "), std::wstring_view(L":WARN] ")}) {
        const std::size_t at = line.find(tag);
        if (at == std::wstring::npos)
            continue;
        std::wstring result = line.substr(at + tag.size());
        if (!result.empty() && result.back() == L'\n')
            result.pop_back();
        return result;
    }
    return line;
}

LogCapture::LogCapture() {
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

int LogCapture::countContaining(std::wstring_view needle) const {
    int count = 0;
    for (const CapturedLogLine& line : lines())
        if (line.text().find(needle) != std::wstring::npos)
            ++count;
    return count;
}

}  // namespace qm::test
