// Forking a test process to run a piece of a test in a second process of the same program (for
// example to hold a POSIX record lock, which belongs to a process). Forking a process that runs other
// threads is unsafe, so forkChild refuses (throws) unless the calling process has exactly one thread.
// Tests using it must stay out of the ThreadSanitizer list (tests/tsan_tests.txt).
//
//     SyncPipe ready;
//     ForkedChild child = forkChild([&] { ...; ready.signal(); ...; return 0; });
//     ASSERT_TRUE(ready.wait());
//     EXPECT_EQ(child.wait(), 0);
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

#include "platform/linux/posix/unique_fd.h"

namespace qm::test {

// The number of threads of this process (/proc/self/task).
int currentThreadCount();

// A running child process; killed with SIGKILL and reaped when the owner goes without waiting.
class ForkedChild {
  public:
    explicit ForkedChild(pid_t pid) noexcept : pid_(pid) {}
    ForkedChild(ForkedChild&& other) noexcept;
    ForkedChild& operator=(ForkedChild&&) = delete;
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;
    ~ForkedChild();

    pid_t pid() const noexcept { return pid_; }

    // Waits for the child to end (SIGKILL after the safety-net timeout). Returns its exit status, or
    // 128 + the signal that ended it.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // True while the child has not ended (does not reap it).
    bool running() const;
    // Ends the child with SIGKILL and reaps it; returns what wait() returns.
    int kill();

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs body in a forked child, whose exit status is body's result (an exception gives 125). The child
// leaves with _exit: no destructors or test-framework hooks of the parent run there.
ForkedChild forkChild(const std::function<int()>& body);

// A one-way pipe between parent and child for "I got here" signals.
class SyncPipe {
  public:
    SyncPipe();
    // Writes one byte.
    void signal(char value = 1) const;
    // Waits for one byte; nothing when the timeout (a safety net) passes or the writer closed.
    std::optional<char> wait(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

  private:
    UniqueFd read_;
    UniqueFd write_;
};

}  // namespace qm::test
