/*
 * Drives the client that hands commands to an elevated process, with a fake launcher instead of a
 * real launch and the test itself answering on the channel. A send numbers the request, launches
 * the elevated side if none is usable and queues the text; the test then joins the channel, reads
 * the request and writes a response, which polling turns into an outcome. The client has one slot:
 * until a request is answered, failed or abandoned, the next send waits. Each test sets up the
 * fake elevation before its client, so the client is destroyed first and can still ask for the
 * process's status. Some tests go through a command task, whose own attempt fails and is then
 * escalated to the client.
 */
#include "engine/command_client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/command_task.h"
#include "platform/linux/message_framing.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/fake_elevation.h"
#include "tests/support/raw_socket.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/thread_sleep.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using namespace std::string_literals;
using test::FakeElevation;
using test::nextMessage;
using test::playElevatedSide;
using test::pollUntilAnswered;
using test::waitUntil;

// Travels as text only: the test plays the elevated side and never carries the command out.
const CommandWords kDelete = {L"delete", L"/Library/Audio/Plug-Ins/VST/old.vst"};

// Builds the expected wire text: the number, then each word with a NUL before it. For 2 and {term}
// that is "2", NUL, "term", with no NUL at the end.
std::wstring request(std::uint32_t n, const CommandWords& words) {
    std::wstring text = std::to_wstring(n);
    for (const std::wstring& word : words)
        text += L'\0' + word;
    return text;
}

// The closing NUL matters: it makes an empty third part, the error text, and a response without it
// counts as broken.
std::wstring success(std::uint32_t n) {
    return std::to_wstring(n) + L"\0success\0"s;
}

// A path whose "relax" fails however privileged the process is: the command is escalated.
const fs::path kRefusedEverywhere = "/qm-missing-folder/for/relax";

class CommandClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes first because the socket paths and the last launch argument are taken from the
        // sandbox root.
        test::processSandboxRoot();
        QM_REQUIRE_ROOT_FOR_FAKE_ELEVATION();
    }
};

TEST_F(CommandClientTest, LaunchesItsOwnProgramElevatedWithPidChannelAndRoot) {
    FakeElevation elevation;
    CommandClient client;
    const std::uint32_t n = client.send(kDelete);
    EXPECT_EQ(n, 1u);
    ASSERT_EQ(elevation.launcher().count(), 1u);
    const test::FakeLauncher::Launch launch = elevation.launcher().launches().front();
    EXPECT_EQ(fs::path(launch.executable), fs::canonical(Paths::get().appBundle));
    // The arguments are compared in order. The pid tells the elevated process who must be serving
    // the channel it is given.
    const std::vector<std::string> expected = {"--commandClient", std::to_string(::getpid()),
                                               wideToUtf8(client.channelName()), "--logInfo",
                                               test::processSandboxRoot().root().string()};
    EXPECT_EQ(launch.arguments, expected);
    EXPECT_EQ(client.channelState(), NamedPipeState::Opening);  // the request waits for the peer
    auto elevated = playElevatedSide(client);
    EXPECT_EQ(nextMessage(*elevated), request(1, kDelete));
}

TEST_F(CommandClientTest, NumbersRequestsFromOneAndWrapsToOne) {
    struct Case {
        std::uint32_t first;
        std::vector<std::uint32_t> expected;
    };
    // After 4294967295 a 32-bit counter would come to 0, but the next request is 1: 0 is what a
    // task reports when it has no request.
    const std::vector<Case> cases = {
        {1, {1, 2, 3}},
        {std::numeric_limits<std::uint32_t>::max(), {4294967295u, 1, 2}},
    };
    for (const Case& c : cases) {
        FakeElevation elevation;
        CommandClient client(c.first);
        std::unique_ptr<CommandChannel> elevated;
        for (const std::uint32_t expected : c.expected) {
            const std::uint32_t n = client.send(kDelete);
            EXPECT_EQ(n, expected);
            // The peer joins after the first send, which launches it, and then stays for all three
            // requests, so the launch count remains 1.
            if (!elevated)
                elevated = playElevatedSide(client);
            EXPECT_EQ(nextMessage(*elevated), request(expected, kDelete));
            elevated->send(success(expected));
            const test::PollOutcome outcome = pollUntilAnswered(client, n);
            EXPECT_TRUE(outcome.success);
            EXPECT_EQ(outcome.text, L"");
        }
        EXPECT_EQ(elevation.launcher().count(), 1u);
    }
}

TEST_F(CommandClientTest, ResponsesGiveTheirOutcome) {
    struct Case {
        std::wstring response;
        bool success;
        std::wstring text;
    };
    // A good response splits into exactly three parts: number, result, text. "6, success" has two
    // and the one with two closing NULs has four, so both are broken. Number 5 is well formed but
    // was never sent by a client that starts at 6, so it fails the waiting request instead of
    // being skipped.
    const std::vector<Case> cases = {
        {L"6\0success\0"s, true, L""},
        {L"6\0error\0Cannot create folder in root. Please check installation folders."s, false,
         L"Cannot create folder in root. Please check installation folders."},
        {L"6\0success"s, false, L"Received broken response: [6, success]"},
        {L"6\0success\0\0"s, false, L"Received broken response: [6, success, , ]"},
        {L"5\0success\0"s, false, L"Command queue out of sync: [5, success, ]"},
    };
    for (const Case& c : cases) {
        FakeElevation elevation;
        CommandClient client(6);
        const std::uint32_t n = client.send(kDelete);
        auto elevated = playElevatedSide(client);
        EXPECT_EQ(nextMessage(*elevated), request(6, kDelete));
        elevated->send(c.response);
        const test::PollOutcome outcome = pollUntilAnswered(client, n);
        EXPECT_EQ(outcome.success, c.success) << wideToUtf8(c.response);
        EXPECT_EQ(outcome.text, c.text);
        // The response was consumed and the slot is free: the next request goes out at once.
        EXPECT_EQ(client.send(kDelete), 7u);
        EXPECT_EQ(nextMessage(*elevated), request(7, kDelete));
    }
}

TEST_F(CommandClientTest, ASenderGivesUpOnASlotThatStaysBusy) {
    FakeElevation elevation;
    CommandClient client;
    // Shortens the wait for the slot so that the blocked task below times out soon.
    client.setSlotWaitLimit(std::chrono::milliseconds(200));
    const std::uint32_t first = client.send(kDelete);
    auto elevated = playElevatedSide(client);
    EXPECT_EQ(nextMessage(*elevated), request(first, kDelete));

    // The first request is never answered: an escalated command behind it fails instead of waiting.
    const auto task = CommandTask::makeRelax(client, kRefusedEverywhere);
    std::atomic<bool> ended{false};
    // Runs on its own thread because the task blocks inside the client's send while the slot is
    // taken.
    std::thread runner([&] {
        task->runToCompletion();
        ended = true;
    });
    const bool gaveUp = waitUntil([&] { return ended.load(); });
    if (!gaveUp) {
        // Frees a sender that would wait for ever and ends its task, so the test can end.
        task->cancel();
        client.abandon(first);
    }
    runner.join();
    ASSERT_TRUE(gaveUp);
    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(task->error().entries.front().second,
              L"Failed to send command message. Timed out waiting for the previous command to finish.");
    // 0 means the task never got a number: the wait for the slot comes before the numbering.
    EXPECT_EQ(task->requestId(), 0u);
    // The slot stayed with the first request, whose answer still counts.
    elevated->send(success(first));
    EXPECT_TRUE(pollUntilAnswered(client, first).success);
}

TEST_F(CommandClientTest, ResponseNumberThatIsNoRequestNumberThrows) {
    // No digits, a sign, and a value one above the 32-bit maximum: each must throw rather than be
    // cut down to some number that might match.
    for (const std::wstring& response : {L"x\0success\0"s, L"-6\0success\0"s, L"4294967296\0success\0"s}) {
        FakeElevation elevation;
        CommandClient client(6);
        const std::uint32_t n = client.send(kDelete);
        auto elevated = playElevatedSide(client);
        nextMessage(*elevated);
        elevated->send(response);
        bool ok = true;
        std::wstring text;
        // The exception leaves through the polling lambda, so it reaches this check on whichever
        // poll reads the response.
        EXPECT_ANY_THROW(waitUntil([&] { return client.poll(n, ok, text); }));
        EXPECT_EQ(client.send(kDelete), 7u);  // the slot was freed on the way out
    }
}

TEST_F(CommandClientTest, LateResponsesOfGivenUpRequestsAreDropped) {
    FakeElevation elevation;
    CommandClient client;
    const std::uint32_t abandoned = client.send(kDelete);
    auto elevated = playElevatedSide(client);
    // Frees the slot without an answer, so the next send need not wait; the answer to request 1
    // may still arrive.
    client.abandon(abandoned);
    const std::uint32_t outOfSync = client.send(kDelete);
    EXPECT_EQ(outOfSync, 2u);
    elevated->send(L"99\0success\0"s);  // nobody asked for 99
    // The stray 99 ends request 2 as failed while its real answer is still due. From here on both
    // 1 and 2 are given up, and their answers must not be taken for a later request's.
    EXPECT_EQ(pollUntilAnswered(client, outOfSync).text, L"Command queue out of sync: [99, success, ]");

    const std::uint32_t n = client.send(kDelete);
    // The answers of 1 and 2 come late, in order, before the answer of 3: both are dropped.
    elevated->send(success(abandoned));
    elevated->send(success(outOfSync));
    elevated->send(std::to_wstring(n) + L"\0error\0the third"s);
    const test::PollOutcome outcome = pollUntilAnswered(client, n);
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.text, L"the third");
}

TEST_F(CommandClientTest, SecondSenderWaitsUntilTheFirstIsAnswered) {
    FakeElevation elevation;
    CommandClient client;
    const std::uint32_t first = client.send(kDelete);
    auto elevated = playElevatedSide(client);
    EXPECT_EQ(nextMessage(*elevated), request(first, kDelete));

    std::atomic<std::uint32_t> second{0};
    std::atomic<pid_t> senderId{0};
    std::thread sender([&] {
        senderId = test::currentThreadId();
        second = client.send({L"relax", L"/a/b/c"});
    });
    ASSERT_TRUE(waitUntil([&] { return senderId.load() != 0; }));
    // Seeing the thread asleep shows that it has reached the wait inside send; without this, the
    // checks below could pass just because the thread had not got that far.
    EXPECT_TRUE(test::waitUntilThreadSleeps(senderId.load()));
    // Blocked while the first request waits: it holds no number and has sent nothing.
    EXPECT_EQ(second.load(), 0u);
    std::wstring early;
    EXPECT_FALSE(elevated->receive(early)) << wideToUtf8(early);
    elevated->send(success(first));
    // The poll is what takes the answer and frees the slot. Joining the sender before it would
    // leave the sender waiting on a slot nobody frees.
    EXPECT_TRUE(pollUntilAnswered(client, first).success);
    sender.join();
    EXPECT_EQ(second.load(), 2u);
    // Nothing of the second request reached the elevated side before the first was answered.
    EXPECT_EQ(nextMessage(*elevated), request(2, {L"relax", L"/a/b/c"}));
}

TEST_F(CommandClientTest, RefusedAuthorisationFailsEveryCommandUntilDropped) {
    // NotStarted stands for an authorisation that was refused: the launch is counted, but no
    // process ever runs.
    FakeElevation elevation(ProcessStatus::NotStarted);
    CommandClient client;
    for (int i = 0; i < 2; ++i) {
        const auto task = CommandTask::makeRelax(client, kRefusedEverywhere);
        task->runToCompletion();
        EXPECT_EQ(task->state(), TaskState::Failed);
        // The reason the elevated process never started comes with it.
        EXPECT_EQ(task->error().entries.front().second,
                  L"Could not execute command. Please try again.\nAuthorization failed: refused in the test");
    }
    EXPECT_EQ(elevation.launcher().count(), 1u);  // the refusal is not asked again by itself
    const std::wstring firstChannel = client.channelName();

    // Forgets the refused launch, so the next command asks again, on a new channel whose opening
    // removes the old socket. The second task is refused too; what counts is that it launched.
    client.dropFinishedHelper();
    const auto task = CommandTask::makeRelax(client, kRefusedEverywhere);
    task->runToCompletion();
    EXPECT_EQ(elevation.launcher().count(), 2u);
    EXPECT_NE(client.channelName(), firstChannel);
    EXPECT_FALSE(fs::exists(fs::symlink_status(CommandChannel::socketPath(firstChannel))));
}

TEST_F(CommandClientTest, ResponseWrittenJustBeforeTheProcessEndedCounts) {
    FakeElevation elevation;
    CommandClient client;
    const std::uint32_t n = client.send(kDelete);
    auto elevated = playElevatedSide(client);
    nextMessage(*elevated);
    elevated->send(success(n));
    elevated->close();
    // From here the process reads as ended while its response is still queued. The poll must look
    // at the queue before it judges by the process, or a finished command would be reported as
    // failed.
    elevation.launcher().setStatus(ProcessStatus::Exited);
    // The response is in the client's queue by the time the channel has seen the end.
    ASSERT_TRUE(waitUntil([&] { return client.channelState() == NamedPipeState::Closed; }));
    EXPECT_TRUE(pollUntilAnswered(client, n).success);

    // Without a response, an ended process fails the command.
    const std::uint32_t next = client.send(kDelete);  // launches a new process
    EXPECT_EQ(elevation.launcher().count(), 2u);
    auto second = playElevatedSide(client);
    nextMessage(*second);
    second->close();
    elevation.launcher().setStatus(ProcessStatus::Exited);
    const test::PollOutcome outcome = pollUntilAnswered(client, next);
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.text, L"Could not execute command. Please try again.");
}

TEST_F(CommandClientTest, ChannelClosedWhileTheProcessStillRunsLaunchesANewOne) {
    FakeElevation elevation;
    CommandClient client;
    const std::uint32_t first = client.send(kDelete);
    auto elevated = playElevatedSide(client);
    nextMessage(*elevated);
    elevated->send(success(first));
    EXPECT_TRUE(pollUntilAnswered(client, first).success);
    const std::wstring firstChannel = client.channelName();

    elevated->close();  // the process is on its way out but still reads Running
    ASSERT_TRUE(waitUntil([&] { return client.channelState() == NamedPipeState::Closed; }));
    // The status alone would say that the old process can be used; the closed channel is what
    // makes this send launch another. The number goes on to 2 because the count belongs to the
    // client, not to the process.
    const std::uint32_t second = client.send(kDelete);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(elevation.launcher().count(), 2u);
    EXPECT_NE(client.channelName(), firstChannel);
    auto replacement = playElevatedSide(client);
    EXPECT_EQ(nextMessage(*replacement), request(2, kDelete));
}

TEST_F(CommandClientTest, BrokenChannelWhileWaitingIsAPipeError) {
    FakeElevation elevation;
    CommandClient client;
    const std::uint32_t n = client.send(kDelete);
    // An elevated side that announces more than any message may hold.
    const UniqueFd peer = test::rawConnect(CommandChannel::socketPath(client.channelName()));
    ASSERT_TRUE(peer);
    // The four header bytes are enough: the length is refused before any of the body is sent. The
    // limit of 16777216 is 16 * 1024 * 1024.
    const std::string header = encodeMessageLength(0xFFFFFFFFu);
    ASSERT_EQ(::write(peer.get(), header.data(), header.size()), 4);
    const test::PollOutcome outcome = pollUntilAnswered(client, n);
    EXPECT_FALSE(outcome.success);
    // One quoted part for each direction: the first is empty because only receiving went wrong.
    EXPECT_EQ(outcome.text,
              L"Pipe error: '' / 'Refused a message of 4294967295 bytes (the limit is 16777216)'");
}

TEST_F(CommandClientTest, ChannelThatCannotBeMadeFailsTheSendAndLaunchesNothing) {
    FakeElevation elevation;
    const fs::path tmp = test::processSandboxRoot().tmp();
    const fs::path away = tmp.string() + ".away";
    // With its folder gone the socket cannot be created, which fails even for root. The folder is
    // moved back before the checks, as the tests that follow in this process need it.
    fs::rename(tmp, away);
    CommandClient client;
    const auto task = CommandTask::makeRelax(client, kRefusedEverywhere);
    task->runToCompletion();
    fs::rename(away, tmp);
    EXPECT_EQ(task->state(), TaskState::Failed);
    const std::wstring message = task->error().entries.front().second;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(message.rfind(L"Failed to send command message. 'Could not create socket '", 0), 0u)
        << wideToUtf8(message);
    EXPECT_NE(message.find(L"No such file or directory"), std::wstring::npos);
    // The channel is made before the launch, so a failure there leaves no process waiting for a
    // channel that does not exist.
    EXPECT_EQ(elevation.launcher().count(), 0u);
}

TEST_F(CommandClientTest, DestroyingTheClientSendsTermOnlyToARunningProcess) {
    struct Case {
        ProcessStatus atDestruction;
        bool term;
    };
    for (const Case& c : {Case{ProcessStatus::Running, true}, Case{ProcessStatus::Exited, false},
                          Case{ProcessStatus::NotStarted, false}}) {
        FakeElevation elevation;
        // Declared outside the block so that the elevated end outlives the client and can read
        // what its destructor sent.
        std::unique_ptr<CommandChannel> elevated;
        {
            CommandClient client;
            client.send(kDelete);
            elevated = playElevatedSide(client);
            EXPECT_EQ(nextMessage(*elevated), request(1, kDelete));
            elevation.launcher().setStatus(c.atDestruction);
        }
        ASSERT_TRUE(waitUntil([&] { return elevated->state() == NamedPipeState::Closed; }));
        std::wstring message;
        // Messages that came before the close can still be received after it, so waiting for
        // Closed first makes a missing term certain and not just late.
        EXPECT_EQ(elevated->receive(message), c.term) << static_cast<int>(c.atDestruction);
        if (c.term) {
            // The term takes the next number, 2, although request 1 was never answered.
            EXPECT_EQ(message, request(2, {L"term"}));
        }
    }

    // A client that never sent anything has no process to end, and destroying it must not launch
    // one just to send term.
    FakeElevation elevation;
    { CommandClient unused; }
    EXPECT_EQ(elevation.launcher().count(), 0u);
}

}  // namespace
}  // namespace qm
