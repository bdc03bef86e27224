/*
 * Runs the poller against a real fifo and a local scripted HTTP server, as if later instances of
 * the program handed their command line over. A poll serves the pipe when it is closed, takes one
 * waiting message into the word queue and works the queue off according to the mode. An update
 * word raises its event at once, while a bracketed install id starts a claim whose answer arrives
 * later on the event loop, merges the session and may ask for the main screen. The fixture counts
 * the three events and changes mode_ between polls or before an answer is taken in.
 */
#include "frontend/message_poller.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/hand_over_message.h"
#include "net/http_system.h"
#include "net/server_api.h"
#include "net/session.h"
#include "platform/linux/message_framing.h"
#include "platform/linux/named_pipe.h"
#include "platform/linux/posix/unique_fd.h"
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
using test::ScriptedAnswer;

// Carries a session id other than the fixture's S-0, so a test can recognise a merged claim by
// session_.id.
const std::string kClaimAnswer = R"({"session":{"id":"S-claimed","users":[{"email":"a@x","name":"Ann"}]},)"
                                 R"("response":[]})";

// The length in front counts the payload's bytes alone and not the prefix itself.
std::string frame(const std::string& payload) {
    return encodeMessageLength(static_cast<std::uint32_t>(payload.size())) + payload;
}

class MessagePollerTest : public ::testing::Test {
  protected:
    // Runs before the first fixture object is built, so processSandboxRoot() has been called
    // before a pipe or any other member exists.
    static void SetUpTestSuite() { test::processSandboxRoot(); }

    // poller_ is a member and so already constructed when this body runs. The services are
    // registered here, after its construction but ahead of its first poll.
    MessagePollerTest() {
        session_.id = L"S-0";
        scope_.add(&pipe_);
        scope_.add(&http_);
        scope_.add(&session_);
        scope_.add(&api_);
        poller_.updateScreenRequested.connect(owner_.eventToken(), [this] { ++updates_; });
        poller_.mainScreenRequested.connect(owner_.eventToken(), [this] { ++mainScreens_; });
        poller_.bringToFrontRequested.connect(owner_.eventToken(), [this] { ++fronts_; });
    }

    // What a later instance does, in one go: writes the messages into the served fifo and closes. Once
    // the pipe has seen the end, every message waits in its queue.
    void handOver(const std::vector<std::vector<std::wstring>>& messages) {
        // A closed pipe has no reader, so one poll is spent on serving it. That poll would also
        // work off words already queued, so tests hand over before they queue anything else.
        if (pipe_.state() == NamedPipeState::Closed)
            poller_.pollMessages();
        const fs::path fifo = NamedPipe::fifoPath(instancePipeName());
        ASSERT_TRUE(test::waitUntil([&] { return fs::exists(fifo); }));
        {
            // Blocks until the pipe's thread has opened its end too.
            const UniqueFd fd(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
            ASSERT_TRUE(fd) << std::strerror(errno);
            std::string bytes;
            for (const auto& words : messages)
                bytes += frame(encodeHandOverMessage(words));
            // All frames go out in a single write, so several messages are delivered by one
            // sender. They are short enough for the pipe's buffer, and a partial write counts as a
            // failure.
            ASSERT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        }
        // Waits after the block above has closed the descriptor: the reader sees the end of the
        // stream just when the last writer is gone, so waiting inside the block would time out.
        ASSERT_TRUE(test::waitUntil([&] { return pipe_.state() == NamedPipeState::Closed; }));
    }

    std::vector<std::string> claimTargets() const {
        std::vector<std::string> targets;
        for (const auto& request : server_.requests("/data/claimInstall"))
            targets.push_back(request.target);
        return targets;
    }

    test::ScriptedHttpServer server_;
    NamedPipe pipe_;
    HTTPSystem http_{L"test"};
    Session session_;
    // Built from the server's URL, so server_ has to be declared before it.
    ServerApi api_{utf8ToWide(server_.url("/"))};
    // Declared after the four services it refers to, so it is destroyed before them.
    ContextScope scope_;
    InstallerMode mode_ = InstallerMode::Idle;
    MessagePoller poller_{[this] { return mode_; }};
    int updates_ = 0;
    int mainScreens_ = 0;
    int fronts_ = 0;
    // Declared last, so the token owner goes first on destruction, before the poller and the
    // counters its handlers write to.
    EventTokenProvider owner_;
};

TEST_F(MessagePollerTest, IdleListClaimsInstallIdsAndOpensTheUpdateScreen) {
    server_.setFallback("/data/claimInstall", ScriptedAnswer::ok(kClaimAnswer));
    // Of these six words, --update raises the update event and [abcd] leads to the one claim. The
    // others, [x] and the empty word included, leave the queue without a claim of their own.
    handOver({{L"--update", L"[abcd]", L"(affiliate)", L"--offlineMode", L"", L"[x]"}});

    poller_.pollMessages();

    EXPECT_EQ(updates_, 1);
    EXPECT_EQ(fronts_, 1);
    EXPECT_TRUE(poller_.messageQueue().empty());
    // The claim ends later, on the main loop: then the session is merged and the list shows.
    ASSERT_TRUE(runEventLoopUntil([&] { return mainScreens_ == 1; }));
    EXPECT_EQ(claimTargets(), std::vector<std::string>{"/data/claimInstall?session_id=S-0&install_id=abcd"});
    EXPECT_EQ(session_.id, L"S-claimed");
    ASSERT_EQ(session_.users.size(), 1u);
}

TEST_F(MessagePollerTest, WordsQueuedOutsideTheIdleListAreDroppedButTheWindowComesToTheFront) {
    server_.setFallback("/data/claimInstall", ScriptedAnswer::ok(kClaimAnswer));
    const InstallerMode modes[] = {InstallerMode::SelectInstall,
                                   InstallerMode::Update,
                                   InstallerMode::Working,
                                   InstallerMode::Configure,
                                   InstallerMode::Eula,
                                   InstallerMode::Startup,
                                   InstallerMode::Fix};
    int expectedFronts = 0;
    for (const InstallerMode mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        mode_ = mode;
        handOver({{L"[abcd]", L"--update"}});
        poller_.pollMessages();
        // The window comes to the front once for each message, even when its words are dropped.
        EXPECT_EQ(fronts_, ++expectedFronts);
        EXPECT_TRUE(poller_.messageQueue().empty());
        // Dropped, not kept for later.
        mode_ = InstallerMode::Idle;
        // Polls again in the mode that would act on the words. Had they been kept, this poll would
        // raise another event or send a claim.
        poller_.pollMessages();
        EXPECT_EQ(fronts_, expectedFronts);
    }
    EXPECT_EQ(updates_, 0);
    EXPECT_TRUE(server_.requests("/data/claimInstall").empty());
}

TEST_F(MessagePollerTest, TwoMessagesBetweenPollsAreWorkedOffOnTwoPolls) {
    server_.setFallback("/data/claimInstall", ScriptedAnswer::ok(kClaimAnswer));
    handOver({{L"--update"}, {L"[wxyz]"}});

    poller_.pollMessages();
    EXPECT_EQ(updates_, 1);
    EXPECT_EQ(fronts_, 1);
    // The second message is still waiting in the pipe, so its install id has not led to a claim
    // after one poll.
    EXPECT_TRUE(server_.requests("/data/claimInstall").empty());

    poller_.pollMessages();
    EXPECT_EQ(updates_, 1);
    EXPECT_EQ(fronts_, 2);
    ASSERT_TRUE(runEventLoopUntil([&] { return mainScreens_ == 1; }));
    EXPECT_EQ(claimTargets(), std::vector<std::string>{"/data/claimInstall?session_id=S-0&install_id=wxyz"});

    // Nothing waiting: nothing happens.
    poller_.pollMessages();
    EXPECT_EQ(fronts_, 2);
}

TEST_F(MessagePollerTest, ServesThePipeAgainAfterEachSender) {
    EXPECT_EQ(pipe_.state(), NamedPipeState::Closed);
    poller_.pollMessages();
    EXPECT_NE(pipe_.state(), NamedPipeState::Closed);
    for (int sender = 0; sender < 3; ++sender) {
        handOver({{L"--update"}});
        poller_.pollMessages();
        // The sender's closing leaves the pipe Closed. The same poll that takes the message serves
        // the pipe again, so the next sender finds a reader.
        EXPECT_NE(pipe_.state(), NamedPipeState::Closed);
        EXPECT_EQ(updates_, sender + 1);
    }
}

TEST_F(MessagePollerTest, OwnArgumentsQueuedAtStartUpAreWorkedOffByTheNextPoll) {
    // Words go straight into the queue without the pipe and stay there until a poll. Both are then
    // worked off together, which brings the window to the front once.
    poller_.queueWords({L"--update", L"--skipUpdate"});
    EXPECT_EQ(poller_.messageQueue().size(), 2u);
    poller_.pollMessages();
    EXPECT_EQ(updates_, 1);
    EXPECT_EQ(fronts_, 1);
    EXPECT_TRUE(poller_.messageQueue().empty());
}

TEST_F(MessagePollerTest, AFailedClaimChangesNothing) {
    // Claims end in the order they were sent: once the second has been taken in, the first has ended.
    server_.enqueue("/data/claimInstall", ScriptedAnswer::ok("not json"));
    // Queued answers are used up in order, so the first claim gets the unreadable one and the
    // second the valid one.
    server_.enqueue("/data/claimInstall", ScriptedAnswer::ok(kClaimAnswer));
    int sessionChanges = 0;
    session_.changed.connect(owner_.eventToken(), [&](Session&) { ++sessionChanges; });

    poller_.queueWords({L"[fails]"});
    poller_.pollMessages();
    poller_.queueWords({L"[works]"});
    poller_.pollMessages();
    ASSERT_TRUE(runEventLoopUntil([&] { return mainScreens_ == 1; }));

    EXPECT_EQ(claimTargets(),
              (std::vector<std::string>{"/data/claimInstall?session_id=S-0&install_id=fails",
                                        "/data/claimInstall?session_id=S-0&install_id=works"}));
    // Two claims but one change: an answer that cannot be parsed leaves the session alone and asks
    // for no screen.
    EXPECT_EQ(sessionChanges, 1);
    EXPECT_EQ(mainScreens_, 1);
}

TEST_F(MessagePollerTest, AClaimThatEndsOutsideTheIdleListMergesButLeavesTheScreenAsItIs) {
    server_.setFallback("/data/claimInstall", ScriptedAnswer::ok(kClaimAnswer));
    // A selection, a running install, or a screen with the user's unsaved choices.
    const InstallerMode modes[] = {InstallerMode::SelectInstall, InstallerMode::SelectUninstall,
                                   InstallerMode::Update,        InstallerMode::Working,
                                   InstallerMode::Configure,     InstallerMode::Diagnostics,
                                   InstallerMode::Fix};
    for (const InstallerMode mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Reset in each pass; otherwise the id merged in the pass before would satisfy the wait
        // below at once.
        session_.id = L"S-0";
        mode_ = InstallerMode::Idle;
        poller_.queueWords({L"[abcd]"});
        poller_.pollMessages();
        // The claim was sent in Idle, and its answer is taken in on the event loop, which has not
        // run since. Changing the mode here makes the answer arrive under the new one.
        mode_ = mode;

        ASSERT_TRUE(runEventLoopUntil([&] { return session_.id == L"S-claimed"; }));
        // Drains what the merge may have left on the loop, so an unwanted main screen request
        // would be counted before the check.
        runPendingEvents();
        EXPECT_EQ(mainScreens_, 0);
    }
}

TEST_F(MessagePollerTest, HandedOverWordsAreNotLogged) {
    server_.setFallback("/data/claimInstall", ScriptedAnswer::ok(kClaimAnswer));
    // Opened before the hand-over, so it covers the pipe's side as well as the poll. The wait for
    // the main screen extends it over the claim and its answer.
    test::LogCapture log;
    handOver({{L"[secret-install-id]", L"--update"}});
    poller_.pollMessages();
    ASSERT_TRUE(runEventLoopUntil([&] { return mainScreens_ == 1; }));
    EXPECT_EQ(log.countContaining(L"secret-install-id"), 0);
}

TEST_F(MessagePollerTest, TheTimerPollsEvery200MillisecondsOnTheMainLoop) {
    server_.setFallback("/data/claimInstall", ScriptedAnswer::ok(kClaimAnswer));
    // Only arms the timer: nothing is polled before the event loop runs, which is why the fifo is
    // still missing just below.
    poller_.start();
    const fs::path fifo = NamedPipe::fifoPath(instancePipeName());
    // The first poll serves the pipe; nothing else makes the fifo.
    EXPECT_FALSE(fs::exists(fifo));
    ASSERT_TRUE(runEventLoopUntil([&] { return fs::exists(fifo); }));

    // The pipe is being served by now, so handOver has no need to poll by itself and the update
    // event comes from the timer.
    handOver({{L"--update"}});
    ASSERT_TRUE(runEventLoopUntil([&] { return updates_ == 1; }));
    EXPECT_EQ(fronts_, 1);
    // And the pipe is served again for the next sender.
    ASSERT_TRUE(runEventLoopUntil([&] { return fs::exists(fifo); }));
    // Comes after the wait for the fifo on purpose: with the pipe still closed, handOver would
    // poll directly and hide a timer that had stopped.
    handOver({{L"[abcd]"}});
    ASSERT_TRUE(runEventLoopUntil([&] { return mainScreens_ == 1; }));
}

}  // namespace
}  // namespace qm
