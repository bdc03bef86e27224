#include "platform/linux/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/linux/child_reaper.h"
#include "platform/linux/ignore_sigpipe.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

using test::waitUntil;

// A pipe whose read end a child gets as descriptor 3: the child runs until the test closes the write
// end.
struct Gate {
    UniqueFd read;
    UniqueFd write;
    Gate() {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        read.reset(ends[0]);
        write.reset(ends[1]);
    }
};

std::unique_ptr<ChildProcess> spawnOrFail(SpawnRequest request) {
    ChildProcess::SpawnResult result = ChildProcess::spawn(request);
    EXPECT_TRUE(result.child) << request.program << ": " << std::strerror(result.error);
    return std::move(result.child);
}

// sh -c script, holding the gate's read end as descriptor 3.
std::unique_ptr<ChildProcess> spawnGated(const Gate& gate, const std::string& script) {
    SpawnRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", script};
    request.inheritedFds = {{gate.read.get(), 3}};
    return spawnOrFail(request);
}

std::string readAll(UniqueFd fd) {
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(fd.get(), buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(count));
    return text;
}

std::string runForOutput(SpawnRequest request) {
    request.captureOutput = true;
    auto child = spawnOrFail(request);
    if (!child)
        return {};
    std::string output = readAll(child->takeOutput());
    child->wait();
    return output;
}

bool isReapedChild(pid_t pid) {
    return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

TEST(ChildProcessTest, RunsUntilItEndsAndReportsItsExitCode) {
    Gate gate;
    auto child = spawnGated(gate, "read line <&3; exit 7");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->status(), ProcessStatus::Running);
    EXPECT_EQ(child->exitCode(), std::nullopt);
    gate.write.reset();
    ASSERT_TRUE(waitUntil([&] { return child->status() == ProcessStatus::Exited; }));
    EXPECT_EQ(child->exitCode(), 7);
    EXPECT_TRUE(isReapedChild(child->pid()));
}

TEST(ChildProcessTest, WaitAndStatusOnOtherThreadsBothSeeTheSameEnd) {
    Gate gate;
    auto child = spawnGated(gate, "read line <&3; kill -TERM $$");
    ASSERT_TRUE(child);
    ProcessStatus waited = ProcessStatus::NotStarted;
    std::thread waiter([&] { waited = child->wait(); });
    gate.write.reset();
    EXPECT_TRUE(waitUntil([&] { return child->status() == ProcessStatus::Exited; }));
    waiter.join();
    EXPECT_EQ(waited, ProcessStatus::Exited);
    // A signal's end reads as 128 + its number.
    EXPECT_EQ(child->exitCode(), 128 + SIGTERM);
}

TEST(ChildProcessTest, SpawnFailureGivesTheSystemError) {
    SpawnRequest request;
    request.program = "/nonexistent/program";
    const ChildProcess::SpawnResult result = ChildProcess::spawn(request);
    EXPECT_FALSE(result.child);
    EXPECT_EQ(result.error, ENOENT);
}

TEST(ChildProcessTest, ChildGetsExactlyTheGivenEnvironmentArgumentsAndDescriptors) {
    SpawnRequest env;
    env.program = "/usr/bin/env";
    env.environment = std::vector<std::string>{"ONLY=this one"};
    EXPECT_EQ(runForOutput(env), "ONLY=this one\n");

    // Arguments reach the program as they are: no shell sees them.
    SpawnRequest printf;
    printf.program = "printf";
    printf.searchPath = true;
    printf.arguments = {"%s|", "$(id)", "a b", "'q'", ";"};
    EXPECT_EQ(runForOutput(printf), "$(id)|a b|'q'|;|");

    // A descriptor this process leaves open across exec is still closed in the child.
    UniqueFd leaky(::open("/dev/null", O_RDONLY));
    ASSERT_TRUE(leaky);
    SpawnRequest fds;
    fds.program = "/bin/sh";
    fds.arguments = {"-c",
                     "test -e /proc/self/fd/" + std::to_string(leaky.get()) + " && echo open || echo closed"};
    EXPECT_EQ(runForOutput(fds), "closed\n");
}

TEST(ChildProcessTest, NewSessionAndDefaultSignalsInTheChild) {
    ignoreSigpipe();
    SpawnRequest request;
    request.program = "/bin/sh";
    // Prints its pid, its session id and its ignored-signal mask.
    request.arguments = {"-c", "echo $$; cut -d' ' -f6 /proc/$$/stat; grep SigIgn /proc/$$/status | cut -f2"};
    request.newSession = true;
    std::istringstream lines(runForOutput(request));
    std::string pid, session, ignored;
    lines >> pid >> session >> ignored;
    EXPECT_EQ(session, pid);
    const unsigned long long mask = std::stoull(ignored, nullptr, 16);
    EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE stays ignored in the child";
}

TEST(ChildProcessTest, DroppedHandleOfARunningChildNeitherWaitsNorStopsAndLeavesNoZombie) {
    Gate gate;
    auto child = spawnGated(gate, "read line <&3; exit 0");
    ASSERT_TRUE(child);
    const pid_t pid = child->pid();
    child.reset();
    EXPECT_EQ(::kill(pid, 0), 0);
    EXPECT_FALSE(isReapedChild(pid));
    gate.write.reset();
    ASSERT_TRUE(waitUntil([] { return ChildReaper::instance().pendingCount() == 0; }));
    EXPECT_TRUE(isReapedChild(pid));
    EXPECT_FALSE(boost::filesystem::exists("/proc/" + std::to_string(pid)));
}

}  // namespace
}  // namespace qm
