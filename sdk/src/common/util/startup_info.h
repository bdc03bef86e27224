// StartupInfo: what the run sequence learnt at start-up and registers as a service: whether this
// process holds the single-instance lock, and the argument list (the process arguments without the
// program path, followed by the words of the disk image's name).
#pragma once

#include <string>
#include <vector>

namespace qm {

struct StartupInfo {
    // This process holds the single-instance lock.
    bool isFirstInstance = false;
    // As the entry point built it; "--offlineMode" and the other options stay in it.
    std::vector<std::wstring> arguments;
};

}  // namespace qm
