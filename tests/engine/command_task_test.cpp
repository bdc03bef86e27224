/*
 * Drives commands down two routes: those the process can settle itself, and those refused for lack
 * of permission, which go to a fake elevated side. On the second route execute() tries the command
 * in-process, then sends a numbered request over the client's channel; the test reads it from the
 * other end, answers under the same number, and runToCompletion() turns that answer into the final
 * state and error. Messages are fields split by NUL characters, so their literals need the s
 * suffix, without which the text would end at the first NUL. Another test follows one failure text
 * into the dialog, exit line and log.
 */
#include "engine/command_task.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <functional>
#include <string>
#include <vector>

#include "sdk/src/common/util/error.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/stderr_line.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/fake_elevation.h"
#include "tests/engine/zip_builder.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using namespace std::string_literals;
using test::FakeElevation;
using test::nextMessage;
using test::playElevatedSide;

// A path whose "relax" fails however privileged the process is: the command is escalated.
const fs::path kRefusedEverywhere = "/qm-missing-folder/for/relax";

// Gives the text of the first error entry, or an empty string when there is none, so a successful
// case can be compared with L"" without calling front() on an empty list.
std::wstring message(const Task& task) {
    return task.error().entries.empty() ? std::wstring() : task.error().entries.front().second;
}

class CommandTaskTest : public ::testing::Test {
  protected:
    void SetUp() override { test::processSandboxRoot(); }
};

// Building a task must have no effect beyond its words: it stays New and holds request number 0,
// which means no request, as real numbers start at 1.
TEST_F(CommandTaskTest, FactoriesSpellTheCommandWords) {
    CommandClient client;
    struct Case {
        boost::shared_ptr<CommandTask> task;
        CommandWords words;
    };
    // One client can serve all six tasks because none of them is executed. The two UTF-8 bytes c3
    // b6 in the path must arrive as the single wide character U+00F6.
    const std::vector<Case> cases = {
        {CommandTask::makeCreate(client, "/a/b/Sch\xc3\xb6n"), {L"create", L"/a/b/Sch\u00f6n"}},
        {CommandTask::makeCopy(client, "/s/x", "/d/y/z"), {L"copy", L"/s/x", L"/d/y/z"}},
        {CommandTask::makeMerge(client, "/s/x", "/d/y/z"), {L"merge", L"/s/x", L"/d/y/z"}},
        {CommandTask::makeUnzip(client, "/c/p.zip", L"Contents/", "/d/y/z"),
         {L"unzip", L"/c/p.zip", L"Contents/", L"/d/y/z"}},
        {CommandTask::makeDelete(client, "/d/y/z"), {L"delete", L"/d/y/z"}},
        {CommandTask::makeRelax(client, "/d/y/z"), {L"relax", L"/d/y/z"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.task->words(), c.words);
        EXPECT_EQ(c.task->state(), TaskState::New);
        EXPECT_EQ(c.task->requestId(), 0u);
        EXPECT_FALSE(c.task->escalated());
    }
}

// Being refused permission is what leads to escalation, not failure as such: a command that fails
// for another reason ends as Failed within the process.
TEST_F(CommandTaskTest, CommandsTheProcessMayRunNeverReachTheElevatedProcess) {
    // The fake has to be in place before the first command runs, or a launch would not show in its
    // count.
    FakeElevation elevation;
    test::TempFolder folder;
    CommandClient client;

    const auto create = CommandTask::makeCreate(client, folder.path() / "made/here");
    create->runToCompletion();
    EXPECT_EQ(create->state(), TaskState::Done);
    EXPECT_TRUE(fs::is_directory(folder.path() / "made/here"));

    const auto refused = CommandTask::makeCreate(client, "/Library");  // refused, but not for permission
    refused->runToCompletion();
    EXPECT_EQ(refused->state(), TaskState::Failed);
    EXPECT_EQ(message(*refused), L"Cannot create folder in root. Please check installation folders.");

    for (const auto& task : {create, refused}) {
        EXPECT_FALSE(task->escalated());
        EXPECT_EQ(task->requestId(), 0u);
    }
    EXPECT_EQ(elevation.launcher().count(), 0u);
    EXPECT_EQ(client.channelName(), L"");  // not even a channel was made
}

TEST_F(CommandTaskTest, PermissionRefusalIsCarriedOutByTheElevatedProcess) {
    QM_REQUIRE_ROOT_FOR_FAKE_ELEVATION();
    struct Case {
        // Starts with the NUL that ends the number field: "1" plus "\0success\0" gives the fields
        // 1, success and an empty text.
        std::wstring answer;  // after the request number
        TaskState state;
        std::wstring message;
    };
    const std::vector<Case> cases = {
        {L"\0success\0"s, TaskState::Done, L""},
        {L"\0error\0Could not set permissions on 'x': denied"s, TaskState::Failed,
         L"Could not set permissions on 'x': denied"},
        {L"\0error\0Could not write '\u65e5\u672c.txt' to '/x/Jos\u00e9/\u65e5\u672c.txt': denied"s,
         TaskState::Failed, L"Could not write '\u65e5\u672c.txt' to '/x/Jos\u00e9/\u65e5\u672c.txt': denied"},
    };
    for (const Case& c : cases) {
        // A new client for each case restarts the numbering, which is why request 1 is expected
        // every time round.
        FakeElevation elevation;
        CommandClient client;
        const auto task = CommandTask::makeRelax(client, kRefusedEverywhere);
        task->execute();  // in-process attempt refused, request sent
        // execute() returns while the answer is still outstanding, so the test can play the other
        // side on the same thread.
        EXPECT_EQ(task->state(), TaskState::Running);
        EXPECT_TRUE(task->escalated());
        EXPECT_EQ(task->requestId(), 1u);
        auto elevated = playElevatedSide(client);
        // The request is its number followed by the command words, joined by NULs.
        EXPECT_EQ(nextMessage(*elevated), L"1\0relax\0/qm-missing-folder/for/relax"s);
        elevated->send(L"1" + c.answer);
        task->runToCompletion();
        EXPECT_EQ(task->state(), c.state);
        EXPECT_EQ(message(*task), c.message);
        std::wstring extra;
        // Driving the task on to its end must not repeat the request, so no second message may be
        // there to read.
        EXPECT_FALSE(elevated->receive(extra)) << "sent at most once";
    }
}

// A failed command's text is UTF-8 from the exception on: the dialog's texts, the unattended run's
// exit line and the log show the folder and the entry as they are written.
TEST_F(CommandTaskTest, AFailedCommandNamesNonAsciiFoldersAndEntriesAsWritten) {
    test::TempFolder folder;
    std::string entry;
    for (int i = 0; i < 90; ++i) {
        entry += "\xe6\x97\xa5";  // 270 bytes: longer than the file system takes
    }
    {
        // The builder lives in its own block, so it is closed and destroyed before the unpack
        // opens the package.
        test::ZipBuilder zip(folder.path() / "package.zip");
        zip.file("first.txt", "text");
        zip.file(entry, "text");
        zip.close();
    }
    const fs::path destination = folder.path() / "Jos\xc3\xa9";
    fs::create_directories(destination);
    CommandClient client;
    const auto unzip = CommandTask::makeUnzip(client, folder.path() / "package.zip", L"", destination);
    unzip->runToCompletion();
    ASSERT_EQ(unzip->state(), TaskState::Failed);

    // The unpack writes into a hidden folder beside the destination, but names the destination.
    const std::wstring written = message(*unzip);
    // Wide text counts characters, not bytes: the 270 bytes are 90 three-byte sequences and so
    // become 90 wide characters.
    const std::wstring wideEntry(90, L'\u65e5');
    EXPECT_EQ(written, L"Error when executing command: Could not write '" + wideEntry + L"' to '" +
                           utf8ToWide(folder.path().string()) + L"/Jos\u00e9/" + wideEntry +
                           L"': File name too long");
    const Error& error = unzip->error();
    const ErrorDescription dialog = error.userDescription();
    EXPECT_EQ(dialog.message, written);
    // The newlines on both sides require the text to stand on a line of its own in the report.
    EXPECT_NE(dialog.report.find(L"\n" + written + L"\n"), std::wstring::npos) << wideToUtf8(dialog.report);
    std::string exitLine = "Exit code 1: ";
    exitLine += wideToUtf8(written);
    EXPECT_EQ(oneLine(L"Exit code 1: " + dialog.message), exitLine);

    // Starting from a removed log file means the text found below comes from this logWarning() and
    // not from something logged during the unpack.
    closeLogFile();
    fs::remove(logFilePath());
    logWarning(error.describe());
    EXPECT_NE(readLogFile().find(written), std::wstring::npos) << wideToUtf8(readLogFile());
}

// A task given up while it waits frees the client for the next command; its late answer is dropped.
TEST_F(CommandTaskTest, CancelledOrDestroyedWaitingTaskFreesTheClient) {
    QM_REQUIRE_ROOT_FOR_FAKE_ELEVATION();
    // Cancelling keeps the task object alive, while reset() gives up the test's reference to it;
    // both must release the client.
    const std::vector<std::function<void(boost::shared_ptr<CommandTask>&)>> giveUps = {
        [](boost::shared_ptr<CommandTask>& task) { task->cancel(); },
        [](boost::shared_ptr<CommandTask>& task) { task.reset(); },
    };
    for (const auto& giveUp : giveUps) {
        FakeElevation elevation;
        CommandClient client;
        auto waiting = CommandTask::makeRelax(client, kRefusedEverywhere);
        waiting->execute();
        ASSERT_EQ(waiting->requestId(), 1u);
        auto elevated = playElevatedSide(client);
        // Takes the first request off the channel before the task is given up, so it has really
        // been sent and its answer can come late.
        nextMessage(*elevated);
        giveUp(waiting);

        const auto next = CommandTask::makeRelax(client, kRefusedEverywhere);
        next->execute();  // would wait for the slot if the first still held it
        // The number moves on to 2 instead of being reused, which is what lets a late answer to
        // request 1 be told apart.
        EXPECT_EQ(next->requestId(), 2u);
        // The stale answer goes first and says success. Were it taken for the second task's
        // answer, that task would end Done instead of Failed with "second".
        elevated->send(L"1\0success\0"s);
        elevated->send(L"2\0error\0second"s);
        next->runToCompletion();
        EXPECT_EQ(next->state(), TaskState::Failed);
        EXPECT_EQ(message(*next), L"second");
        // Only the cancelled task still exists here. Executing it again must leave it Cancelled,
        // even though a success for its number has arrived.
        if (waiting) {
            waiting->execute();
            EXPECT_EQ(waiting->state(), TaskState::Cancelled);
        }
    }
}

}  // namespace
}  // namespace qm
