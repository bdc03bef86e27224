#include "platform/linux/posix/process_identity.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace qm {

pid_t currentProcessId() {
    return ::getpid();
}

std::uint64_t currentThreadId() {
    return static_cast<std::uint64_t>(::gettid());
}

bool isProcessAlive(pid_t pid) {
    // 0 and negative ids name process groups (or every process) to kill(): no single process.
    if (pid <= 0)
        return false;
    // Signal 0 only probes. A process of another account refuses (EPERM) but exists.
    if (::kill(pid, 0) == 0)
        return true;
    return errno != ESRCH;
}

std::string currentExecutablePath() {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath("/proc/self/exe", nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace qm
