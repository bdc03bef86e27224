// runtime_probe ACTION [ARG...]: runs one runtime operation in a process of its own, so that tests
// can run it as another user (run_as_user.h) and check the outcome. Prints one result line; exit
// status 0 for the expected "success" outcome of the action, 1 for the other, 2 for a usage error.
//
//   world-writable-recursive PATH   makeWorldWritableRecursive; prints "error=<errno value>"
//   log-warning TEXT                logWarning(TEXT), then prints "open=<0|1>" (the log file opened)
//   is-alive PID                    isProcessAlive; prints "alive" (exit 0) or "dead" (exit 1)
//   acquire-lock NAME               ProcessMutex::acquire; prints "first" (exit 0) or "later" (exit 1)
//   hold-lock NAME                  as a first instance: acquires, lets waiters go, prints "held" and
//                                   holds the lock until its input ends (exit 0); "later" (exit 1)
//   server-url                      prints Paths::get().serverUrl (building Paths may log a warning)
//   has-elevated                    hasElevatedPrivileges; prints "yes" (exit 0) or "no" (exit 1)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/elevated_privileges.h"
#include "platform/linux/posix/process_identity.h"
#include "platform/linux/process_mutex.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "sdk/src/common/util/world_writable.h"

namespace {

int worldWritableRecursive(const char* path) {
    boost::system::error_code error;
    qm::makeWorldWritableRecursive(path, error);
    std::printf("error=%d\n", error.value());
    return error ? 1 : 0;
}

int logWarning(const char* text) {
    qm::logWarning(qm::utf8ToWide(text));
    std::printf("open=%d\n", qm::openLogFile() ? 1 : 0);
    return 0;
}

int isAlive(const char* pid) {
    const bool alive = qm::isProcessAlive(static_cast<pid_t>(std::strtol(pid, nullptr, 10)));
    std::printf("%s\n", alive ? "alive" : "dead");
    return alive ? 0 : 1;
}

int acquireLock(const char* name) {
    qm::ProcessMutex mutex;
    const bool first = mutex.acquire(qm::utf8ToWide(name));
    std::printf("%s\n", first ? "first" : "later");
    return first ? 0 : 1;
}

int holdLock(const char* name) {
    qm::ProcessMutex mutex;
    if (!mutex.acquire(qm::utf8ToWide(name))) {
        std::printf("later\n");
        return 1;
    }
    mutex.releaseWaiters();
    std::printf("held\n");
    std::fflush(stdout);
    char piece[64];
    while (std::fread(piece, 1, sizeof piece, stdin) > 0) {
    }
    return 0;
}

int serverUrl() {
    std::printf("%s\n", qm::wideToUtf8(qm::Paths::get().serverUrl).c_str());
    return 0;
}

int hasElevated() {
    const bool elevated = qm::hasElevatedPrivileges();
    std::printf("%s\n", elevated ? "yes" : "no");
    return elevated ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string action = argc > 1 ? argv[1] : "";
    if (argc == 3 && action == "world-writable-recursive")
        return worldWritableRecursive(argv[2]);
    if (argc == 3 && action == "log-warning")
        return logWarning(argv[2]);
    if (argc == 3 && action == "is-alive")
        return isAlive(argv[2]);
    if (argc == 3 && action == "acquire-lock")
        return acquireLock(argv[2]);
    if (argc == 3 && action == "hold-lock")
        return holdLock(argv[2]);
    if (argc == 2 && action == "server-url")
        return serverUrl();
    if (argc == 2 && action == "has-elevated")
        return hasElevated();
    std::fprintf(stderr, "usage: runtime_probe ACTION [ARG] (see the source)\n");
    return 2;
}
