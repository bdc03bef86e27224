// LaunchedProgram: one started program as a launcher sees it (a child of this process, a program
// started through the elevation command, one started by a test's broker). Process forwards to it.
#pragma once

#include <optional>
#include <string>

#include "platform/linux/process_status.h"

namespace qm {

class LaunchedProgram {
  public:
    virtual ~LaunchedProgram() = default;

    // Without blocking. NotStarted when the program turned out never to have run (an elevation that
    // was refused only shows when the elevation command ends). Any thread.
    virtual ProcessStatus status() = 0;
    // Blocks until the program is no longer Running and returns the final status. Any thread.
    virtual ProcessStatus wait() = 0;
    // Once Exited: the exit status, or 128 + the number of the signal that ended it; empty while
    // running, when it never ran, or when the end could not be observed.
    virtual std::optional<int> exitCode() = 0;
    // Why the program is NotStarted; empty otherwise.
    virtual std::wstring errorText() = 0;
};

}  // namespace qm
