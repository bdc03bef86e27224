// Checks of the privilege-split helpers that other tests rely on.
#include "tests/support/run_as_user.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <thread>

#include "sdk/src/common/util/root_prefix.h"
#include "tests/support/forked_child.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm::test {
namespace {
namespace fs = boost::filesystem;

TEST(RunAsUser, RunsWithTheOtherIdentityAndNoExtraGroups) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const RunResult result = runAsUser({"/bin/sh", "-c", "id -u; id -g; id -G"});
    EXPECT_TRUE(result.exitedWith(0)) << result.output;
    // The lines are the user, the group and the full group list. The third holds a single number,
    // so no group of the calling process was carried over.
    EXPECT_EQ(result.output, "65534\n65534\n65534\n");
}

TEST(RunAsUser, PassesEnvironmentInputExitStatusAndSignals) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    RunOptions options;
    options.environment = {{"QM_PROBE_VALUE", "from the test"}};
    options.input = "line on stdin\n";
    // One command checks four things: the variable arrives, stdin reaches cat, stderr lands in the
    // same output as stdout, and the exit status 7 comes back.
    const RunResult echoed =
        runAsUser({"/bin/sh", "-c", "echo \"$QM_PROBE_VALUE\"; cat; echo err >&2; exit 7"}, options);
    EXPECT_TRUE(echoed.exitedWith(7));
    EXPECT_EQ(echoed.output, "from the test\nline on stdin\nerr\n");

    // $$ is the shell's own process id, so the shell ends itself by a signal; there is then no
    // exit status, which shows as -1.
    const RunResult killed = runAsUser({"/bin/sh", "-c", "kill -TERM $$"});
    EXPECT_EQ(killed.signal, SIGTERM);
    EXPECT_EQ(killed.exitCode, -1);

    // No shell is involved here, yet a program that cannot be found is reported with the 127 that
    // shells use for it.
    const RunResult missing = runAsUser({"/no/such/program"});
    EXPECT_TRUE(missing.exitedWith(127)) << missing.output;
}

TEST(RunAsUser, TempFoldersAreTraversableButNotWritableByTheOtherUser) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    TempFolder folder;
    EXPECT_EQ(fileMode(folder.path()), 0755u);
    const fs::path readable = folder.writeFile("readable.txt", "visible", 0644);
    const fs::path open = folder.makeFolder("open", 0777);

    const RunResult read = runAsUser({"/bin/cat", readable.string()});
    EXPECT_TRUE(read.exitedWith(0)) << read.output;
    EXPECT_EQ(read.output, "visible");

    // Creating a file needs write permission on its folder, which mode 0755 gives only to the
    // owner; in the 0777 folder below the same command must succeed.
    const RunResult refused =
        runAsUser({"/bin/sh", "-c", "echo x > '" + (folder.path() / "new").string() + "'"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_FALSE(fs::exists(folder.path() / "new"));

    const RunResult allowed = runAsUser({"/bin/sh", "-c", "echo x > '" + (open / "new").string() + "'"});
    EXPECT_TRUE(allowed.exitedWith(0)) << allowed.output;
    struct stat st {};
    ASSERT_EQ(::stat((open / "new").c_str(), &st), 0);
    // The owner of the new file proves that the write was really made by the other user.
    EXPECT_EQ(st.st_uid, kUnprivilegedUid);
}

TEST(RunCommand, RunsAsTheCurrentUserInTheGivenFolder) {
    TempFolder folder;
    RunOptions options;
    options.workingDirectory = folder.path().string();
    const RunResult result = runCommand({"/bin/sh", "-c", "id -u; pwd"}, options);
    EXPECT_TRUE(result.exitedWith(0));
    // The expected folder has its symbolic links resolved, the form pwd prints when PWD does not
    // name the current folder.
    EXPECT_EQ(result.output,
              std::to_string(::getuid()) + "\n" + fs::canonical(folder.path()).string() + "\n");
}

TEST(SandboxRoot, SetsTheRootAndHomeAndRestoresThem) {
    const char* before = std::getenv(kRootPrefixVariable);
    // The marker keeps an unset variable apart from an empty one, so restoring it as empty would
    // fail the test.
    const std::string beforeValue = before ? before : "<unset>";
    fs::path root;
    {
        SandboxRoot sandbox;
        root = sandbox.root();
        EXPECT_EQ(rootPrefix(), root.string());
        EXPECT_EQ(std::string(std::getenv("HOME")), sandbox.home().string());
        EXPECT_TRUE(fs::is_directory(sandbox.home()));
        // Writable for everyone with the sticky bit, as /tmp usually is.
        EXPECT_EQ(fileMode(sandbox.tmp()), 01777u);
        EXPECT_EQ(sandbox.dataFolder(), root / "Library/Application Support/Quillmarsh");
    }
    const char* after = std::getenv(kRootPrefixVariable);
    EXPECT_EQ(after ? std::string(after) : "<unset>", beforeValue);
    EXPECT_FALSE(fs::exists(root));
}

TEST(ForkChild, RefusesWhileOtherThreadsRun) {
    ForkedChild child = forkChild([] { return 3; });
    EXPECT_EQ(child.wait(), 3);

    // The pipe keeps the second thread alive while forkChild is tried. The signal has to come
    // before join, which would otherwise wait forever.
    SyncPipe stop;
    std::thread other([&] { stop.wait(); });
    EXPECT_THROW(forkChild([] { return 0; }), std::logic_error);
    stop.signal();
    other.join();
}

}  // namespace
}  // namespace qm::test
