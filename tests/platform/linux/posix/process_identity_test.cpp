// Forks a child to get the id of a process that has ended: not in the ThreadSanitizer list.
#include "platform/linux/posix/process_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <thread>

#include "tests/support/forked_child.h"
#include "tests/support/run_as_user.h"

namespace qm {
namespace {

TEST(ProcessIdentity, IdsOfThisProcessAndItsThreads) {
    EXPECT_EQ(currentProcessId(), ::getpid());
    EXPECT_EQ(currentThreadId(), static_cast<std::uint64_t>(::getpid()));  // the main thread's id is the pid
    std::uint64_t other = 0;
    std::thread([&] { other = currentThreadId(); }).join();
    EXPECT_NE(other, currentThreadId());
    EXPECT_NE(other, 0u);
}

TEST(ProcessIdentity, ExecutablePathIsTheRealPathOfThisProgram) {
    const std::string path = currentExecutablePath();
    EXPECT_EQ(boost::filesystem::canonical("/proc/self/exe").string(), path);
}

TEST(ProcessAlive, RunningAndEndedProcesses) {
    EXPECT_TRUE(isProcessAlive(currentProcessId()));
    test::ForkedChild child = test::forkChild([] { return 0; });
    const pid_t pid = child.pid();
    ASSERT_EQ(child.wait(), 0);
    EXPECT_FALSE(isProcessAlive(pid));
    // kill() would treat these as this process's group or every process and succeed.
    for (const pid_t groupId : {0, -1, -::getpgrp()})
        EXPECT_FALSE(isProcessAlive(groupId)) << groupId;
}

TEST(ProcessAlive, ProcessOfAnotherAccountCountsAsAlive) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    // The test user may not signal this root process: kill() fails with EPERM, which means alive.
    const test::RunResult result =
        test::runHelperAsUser("runtime_probe", {"is-alive", std::to_string(currentProcessId())});
    EXPECT_TRUE(result.exitedWith(0)) << result.output;
    EXPECT_EQ(result.output, "alive\n");
}

}  // namespace
}  // namespace qm
