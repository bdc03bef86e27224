// The later instance's road through runInstaller: it hands its words to the running window and ends
// with 0, or says on standard error that it could not and ends with 1.
#include "frontend/run_installer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/hand_over_message.h"
#include "platform/linux/named_pipe.h"
#include "platform/linux/private_folder.h"
#include "sdk/src/common/util/background_task_executor.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/startup_info.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

// Both passes call runInstaller() with the same words and differ only in whether a reader has the
// pipe open, so the exit code and the error text can be tied to that alone.
TEST(RunInstallerTest, ALaterInstanceEndsWithOneSayingSoWhenItCannotHandItsWordsOver) {
    test::processSandboxRoot();
    std::wstring problem;
    ASSERT_TRUE(openPrivateFolder(true, problem)) << wideToUtf8(problem);
    for (const bool served : {true, false}) {
        SCOPED_TRACE(served ? "a running window serves the pipe" : "nobody serves the pipe");
        NamedPipe first;
        if (served) {
            first.create(instancePipeName(), NamedPipeMode::Read);
            // The send may only start once the FIFO exists on disk; otherwise the served pass
            // could look like the unserved one.
            ASSERT_TRUE(test::waitUntil([] { return fs::exists(NamedPipe::fifoPath(instancePipeName())); }));
        }
        StartupInfo startup{false, {L"--update"}};
        BackgroundTaskExecutor executor;
        // Declared after startup and executor, so it is destroyed before the objects whose
        // addresses it holds.
        ContextScope scope;
        scope.add(&startup);
        scope.add<TaskExecutor>(&executor);

        ::testing::internal::CaptureStderr();
        const int exitCode = runInstaller();
        const std::string errors = ::testing::internal::GetCapturedStderr();

        const std::string said = "Could not hand the command line over to the running installer: its pipe '" +
                                 NamedPipe::fifoPath(instancePipeName()).string() + "' did not open";
        EXPECT_EQ(exitCode, served ? 0 : 1);
        // Two booleans are compared: the sentence has to be missing when served and present when
        // not, and stderr is printed on a mismatch.
        EXPECT_EQ(errors.find(said) != std::string::npos, !served) << errors;
        if (served) {
            std::string message;
            // receive() is polled because the message may not be readable yet when runInstaller()
            // returns.
            ASSERT_TRUE(test::waitUntil([&] { return first.receive(message); }));
            EXPECT_EQ(decodeHandOverMessage(message), startup.arguments);
        }
    }
}

}  // namespace
}  // namespace qm
