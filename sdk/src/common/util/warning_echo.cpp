#include "sdk/src/common/util/warning_echo.h"

#include <atomic>
#include <string>

#include "sdk/src/common/util/stderr_line.h"

namespace qm {

namespace {

// Echoes may nest: a quiet run's echo around a stretch that asks for one itself.
std::atomic<int> liveEchoes{0};

}  // namespace

WarningEcho::WarningEcho() noexcept {
    liveEchoes.fetch_add(1);
}

WarningEcho::~WarningEcho() {
    liveEchoes.fetch_sub(1);
}

bool warningsEchoed() noexcept {
    return liveEchoes.load() > 0;
}

void echoWarning(std::wstring_view text) noexcept {
    if (!warningsEchoed()) {
        return;
    }
    try {
        writeStderrLine(L"Warning: " + std::wstring(text));
    } catch (...) {
        // Out of memory: the line is lost; the log still has it.
    }
}

}  // namespace qm
