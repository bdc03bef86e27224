/*
 * Swaps in a sink that calls onLine and then the earlier sink. That one is known only once the
 * swap returns, so the lambda reaches it through a shared pointer.
 */
#include "tests/support/log_line_hook.h"

#include <utility>

namespace qm::test {

LogLineHook::LogLineHook(std::function<void(std::wstring_view line)> onLine) {
    *previous_ = setSystemLogSink(
        [onLine = std::move(onLine), previous = previous_](std::wstring_view line, bool warning) {
            onLine(line);
            if (*previous) {
                (*previous)(line, warning);
            }
        });
}

LogLineHook::~LogLineHook() {
    setSystemLogSink(*previous_);
}

}  // namespace qm::test
