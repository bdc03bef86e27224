// Running a command as another, unprivileged user (uid/gid 65534 by default) for real, so that
// permission behaviour (refused writes, a log file that cannot be opened, kill() seeing EPERM, the
// elevated launch) is tested even though the tests run as root.
//
// The command is started with posix_spawn through the helper program "drop_privileges", which runs
// single-threaded, drops every supplementary group, calls setresgid/setresuid and then executes the
// command. The test process itself never forks, so this is safe from a test that already runs
// threads. The command inherits the test's environment (QUILLMARSH_ROOT and HOME included) plus
// RunOptions::environment.
//
//     QM_REQUIRE_PRIVILEGE_SPLIT();
//     TempFolder dir;                                   // /tmp/qm-XXXXXX, mode 0755
//     auto r = runAsUser({"/bin/sh", "-c", "echo hi > " + (dir.path() / "f").string()});
//     EXPECT_NE(r.exitCode, 0);                          // 65534 may not write there
//
//     auto probe = runHelperAsUser("my_probe", {"open-for-write", file.string()});
//
// Helper programs are the tests/support/bin/<name>_main.cpp files of the project; they are built
// into QM_TEST_BIN_DIR and link every project library, so an action can call the code under test
// ("runtime_probe" is one: world-writable walks, logging, isProcessAlive, the lock, Paths). The
// command is opened before the switch and run from its descriptor, so the build folder itself need
// not be reachable by the other user; the files it touches must be.
// A folder the command must reach has to be traversable by that user: use TempFolder (temp_folder.h)
// or SandboxRoot (sandbox_root.h), both under /tmp and open to everyone for traversal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/ci_skip.h"

namespace qm::test {

inline constexpr uid_t kUnprivilegedUid = 65534;
inline constexpr gid_t kUnprivilegedGid = 65534;

struct RunOptions {
    uid_t uid = kUnprivilegedUid;
    gid_t gid = kUnprivilegedGid;
    // Set in the command's environment on top of the inherited one (replacing same-named variables).
    std::vector<std::pair<std::string, std::string>> environment;
    // The command's working folder; "/" by default, which every user can reach.
    std::string workingDirectory = "/";
    // Written to the command's standard input, which is then closed.
    std::string input;
    // Safety net only: a command still running after it is killed with SIGKILL (timedOut is set).
    std::chrono::seconds timeout{120};
};

struct RunResult {
    int exitCode = -1;  // the exit status when the command exited, else -1
    int signal = 0;     // the signal that ended it, else 0
    bool timedOut = false;
    std::string output;  // standard output and standard error, in the order written
    bool exitedWith(int code) const { return signal == 0 && exitCode == code; }
};

// True when this process can switch users (it runs as root).
bool canSwitchUser();

// Skips the current test, visibly, when the privilege split cannot be made (fails it under CI).
#define QM_REQUIRE_PRIVILEGE_SPLIT()                                                             \
    do {                                                                                         \
        if (!::qm::test::canSwitchUser()) {                                                      \
            QM_SKIP_OR_FAIL_UNDER_CI()                                                           \
                << "needs root to run part of the test as uid " << ::qm::test::kUnprivilegedUid; \
        }                                                                                        \
    } while (0)

namespace detail {
// This process's environment with `overrides` set on top ("NAME=value" each).
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& overrides);
// The texts as an argv or envp array for posix_spawn: pointers into them, then a null.
std::vector<char*> pointers(std::vector<std::string>& texts);
RunResult runAsUserWith(const std::string& dropPrivileges, const std::vector<std::string>& command,
                        const RunOptions& options);
}  // namespace detail

// QM_TEST_BIN_DIR is defined for every test and helper program (not for the support library).
#ifdef QM_TEST_BIN_DIR
// The path of a helper program in QM_TEST_BIN_DIR.
inline std::string helperBinaryPath(std::string_view helper) {
    std::string path = QM_TEST_BIN_DIR "/";
    path += helper;
    return path;
}

// Runs command (argv; command[0] is looked up in PATH when it has no "/") as options.uid/gid and
// waits for it. A command that cannot be started exits with 127.
inline RunResult runAsUser(const std::vector<std::string>& command, const RunOptions& options = {}) {
    return detail::runAsUserWith(helperBinaryPath("drop_privileges"), command, options);
}

// Runs the helper program `helper` of QM_TEST_BIN_DIR with args as options.uid/gid.
inline RunResult runHelperAsUser(std::string_view helper, const std::vector<std::string>& args,
                                 const RunOptions& options = {}) {
    std::vector<std::string> command = {helperBinaryPath(helper)};
    command.insert(command.end(), args.begin(), args.end());
    return runAsUser(command, options);
}
#endif

// Runs command as the current user (no privilege change), with the same options otherwise.
RunResult runCommand(const std::vector<std::string>& command, const RunOptions& options = {});

}  // namespace qm::test
