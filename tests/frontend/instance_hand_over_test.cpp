#include "frontend/instance_hand_over.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "frontend/hand_over_message.h"
#include "frontend/message_poller.h"
#include "net/http_system.h"
#include "net/server_api.h"
#include "net/session.h"
#include "platform/linux/named_pipe.h"
#include "platform/linux/posix/unique_fd.h"
#include "platform/linux/private_folder.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using Clock = std::chrono::steady_clock;

const std::vector<std::wstring> kArguments{L"[wxyz]", L"--update", L"Gr\u00fc\u00dfe", L""};
// The window of a later instance that must get through: ample on a loaded machine, where a fifo's
// making and opening can take seconds. The sender waits out its window, so a test takes this long.
constexpr std::chrono::seconds kAmpleWindow{5};

class InstanceHandOverTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::processSandboxRoot();
        // The folder a running window's pipe would have made.
        std::wstring problem;
        ASSERT_TRUE(openPrivateFolder(true, problem)) << wideToUtf8(problem);
    }

    static fs::path fifo() { return NamedPipe::fifoPath(instancePipeName()); }

    // How many descriptors of this process name the path.
    static int descriptorsOn(const fs::path& path) {
        int count = 0;
        boost::system::error_code error;
        for (fs::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end;
             entry.increment(error)) {
            if (fs::read_symlink(entry->path(), error) == path)
                ++count;
        }
        return count;
    }

    // The messages a reading end holds once `count` have come, or what came before the safety net.
    static std::vector<std::string> received(NamedPipe& reader, std::size_t count) {
        std::vector<std::string> messages;
        test::waitUntil([&] {
            std::string message;
            while (reader.receive(message))
                messages.push_back(message);
            return messages.size() >= count;
        });
        return messages;
    }
};

TEST_F(InstanceHandOverTest, HandsTheArgumentsToTheServingInstanceAndWaitsItsSecond) {
    NamedPipe first;
    first.create(instancePipeName(), NamedPipeMode::Read);
    ASSERT_TRUE(test::waitUntil([] { return fs::exists(fifo()); }));

    const auto start = Clock::now();
    EXPECT_TRUE(handOverToFirstInstance(kArguments));
    EXPECT_GE(Clock::now() - start, kHandOverWindow);

    const std::vector<std::string> messages = received(first, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(decodeHandOverMessage(messages[0]), kArguments);
    // The sender has closed its end: the first instance's reading thread has ended.
    EXPECT_TRUE(test::waitUntil([&] { return first.state() == NamedPipeState::Closed; }));
}

// A window of an older or newer build of the installer knows the pipe only by its file name: the
// shared part, "." and the effective user id, spelled out here as such a build has it. A later
// instance of this build must hand over to a window that serves that name.
TEST_F(InstanceHandOverTest, HandsOverThroughThePipeFileNameOtherBuildsServe) {
    const std::string fileName = "7a4ccc4b-19af-4f97-9d4a-9b9caa88994c." + std::to_string(::geteuid());
    NamedPipe otherBuild;
    otherBuild.create(utf8ToWide(fileName), NamedPipeMode::Read);
    ASSERT_TRUE(test::waitUntil([&] { return fs::exists(privateFolderPath() / fileName); }))
        << otherBuild.errorText();

    EXPECT_TRUE(handOverToFirstInstance(kArguments, kAmpleWindow));
    const std::vector<std::string> messages = received(otherBuild, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(decodeHandOverMessage(messages[0]), kArguments);
}

// Another account (uid 65534 when the test runs as root) plants a fifo and a file in the shared
// "/tmp" under every name the pipe has been known by: neither end of this user's hand-over meets them.
TEST_F(InstanceHandOverTest, NamesTakenInTheSharedTmpDoNotStopThisUsersHandOver) {
    const fs::path tmp = test::processSandboxRoot().tmp();
    const std::string fileName = fifo().filename().string();
    const fs::path planted[] = {tmp / fileName, tmp / ("com.quillmarsh." + fileName),
                                tmp / ("com.quillmarsh." + wideToUtf8(kInstancePipeName))};
    for (const fs::path& path : planted) {
        if (fs::exists(fs::symlink_status(path)))
            continue;
        if (&path == &planted[0]) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
        } else {
            UniqueFd(::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666));
        }
        if (::geteuid() == 0) {
            ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
        }
    }
    NamedPipe first;
    first.create(instancePipeName(), NamedPipeMode::Read);
    ASSERT_TRUE(test::waitUntil([] { return fs::exists(fifo()); })) << "first: " << first.errorText();

    EXPECT_TRUE(handOverToFirstInstance(kArguments, kAmpleWindow));
    const std::vector<std::string> messages = received(first, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(decodeHandOverMessage(messages[0]), kArguments);
    for (const fs::path& path : planted)
        fs::remove(path);
}

TEST_F(InstanceHandOverTest, GivesUpWhenNoInstanceServesThePipe) {
    const auto start = Clock::now();
    EXPECT_FALSE(handOverToFirstInstance(kArguments, std::chrono::milliseconds(150)));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_FALSE(fs::exists(fs::symlink_status(fifo()))) << "the sender never makes the fifo";
}

TEST_F(InstanceHandOverTest, NeverJoinsAFifoOthersMayWriteAndTriesItOnlyOnce) {
    ASSERT_EQ(::mkfifo(fifo().c_str(), 0600), 0);
    ASSERT_EQ(::chmod(fifo().c_str(), 0622), 0);
    // The test's reading end, so a sender that joined could write at once.
    const UniqueFd reader(::open(fifo().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader);
    test::LogCapture log;

    EXPECT_FALSE(handOverToFirstInstance(kArguments, std::chrono::milliseconds(300)));

    EXPECT_EQ(log.countContaining(L"Could not open named pipe"), 1);
    char byte = 0;
    EXPECT_LE(::read(reader.get(), &byte, 1), 0);
    fs::remove(fifo());
}

TEST_F(InstanceHandOverTest, TriesAgainWhenTheFirstInstancesFifoReplacesARefusedOne) {
    ASSERT_EQ(::mkfifo(fifo().c_str(), 0600), 0);
    ASSERT_EQ(::chmod(fifo().c_str(), 0622), 0);
    test::LogCapture log;
    bool sent = false;
    std::thread later([&] { sent = handOverToFirstInstance(kArguments, kAmpleWindow); });

    ASSERT_TRUE(test::waitUntil([&] { return log.countContaining(L"Could not open named pipe") == 1; }));
    fs::remove(fifo());
    NamedPipe first;
    first.create(instancePipeName(), NamedPipeMode::Read);
    const std::vector<std::string> messages = received(first, 1);
    later.join();

    EXPECT_TRUE(sent);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(decodeHandOverMessage(messages[0]), kArguments);
}

TEST_F(InstanceHandOverTest, LeavesAFifoThatWentWhileItWaitedForTheReader) {
    // A fifo of the first instance whose reading thread has just ended: nobody will open it again.
    ASSERT_EQ(::mkfifo(fifo().c_str(), 0600), 0);
    bool sent = false;
    std::thread later([&] { sent = handOverToFirstInstance(kArguments, kAmpleWindow); });
    // The sender's pipe thread holds the fifo while it waits in its open.
    ASSERT_TRUE(test::waitUntil([] { return descriptorsOn(fifo()) == 1; }));

    fs::remove(fifo());
    NamedPipe first;
    first.create(instancePipeName(), NamedPipeMode::Read);
    const std::vector<std::string> messages = received(first, 1);
    later.join();

    EXPECT_TRUE(sent);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(decodeHandOverMessage(messages[0]), kArguments);
}

// Both sides as the two processes run them: the first instance's poller on the main loop, a later
// instance started before the first poll has made the fifo.
TEST_F(InstanceHandOverTest, ALaterInstanceThatFindsNoFifoRetriesUntilTheFirstPollServesIt) {
    test::ScriptedHttpServer server;
    server.setFallback("/data/claimInstall",
                       test::ScriptedAnswer::ok(R"({"session":{"id":"S-claimed"},"response":[]})"));
    NamedPipe pipe;
    HTTPSystem http{L"test"};
    Session session;
    session.id = L"S-0";
    ServerApi api{utf8ToWide(server.url("/"))};
    ContextScope scope;
    scope.add(&pipe);
    scope.add(&http);
    scope.add(&session);
    scope.add(&api);
    MessagePoller poller([] { return InstallerMode::Idle; });
    EventTokenProvider owner;
    int fronts = 0, mainScreens = 0;
    poller.bringToFrontRequested.connect(owner.eventToken(), [&] { ++fronts; });
    poller.mainScreenRequested.connect(owner.eventToken(), [&] { ++mainScreens; });

    bool sent = false;
    std::thread later([&] { sent = handOverToFirstInstance({L"[wxyz]"}); });
    poller.start();
    const bool claimed = runEventLoopUntil([&] { return mainScreens == 1; });
    later.join();

    EXPECT_TRUE(claimed);
    EXPECT_TRUE(sent);
    EXPECT_EQ(fronts, 1);
    EXPECT_EQ(session.id, L"S-claimed");
    ASSERT_EQ(server.requests("/data/claimInstall").size(), 1u);
    EXPECT_EQ(server.requests("/data/claimInstall")[0].target,
              "/data/claimInstall?session_id=S-0&install_id=wxyz");
}

}  // namespace
}  // namespace qm
