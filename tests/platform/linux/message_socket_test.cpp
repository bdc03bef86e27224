/*
 * Checks a two-way message channel over a Unix socket in the file system. One end listens at a
 * path for a peer of a given user and goes from Opening to Open when it takes one; the other
 * connects after checking the file and the process behind it. Both then exchange framed messages
 * until one closes or a refused length ends the channel. Taking a peer and receiving happen some
 * time later, so tests poll for them, and raw sockets play the peer where exact bytes matter.
 */
#include "platform/linux/message_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/message_framing.h"
#include "tests/support/ci_skip.h"
#include "tests/support/log_capture.h"
#include "tests/support/raw_socket.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::waitUntil;

// Polls, because receive() gives false while no message has arrived. A timeout is recorded as a
// failure but does not stop the calling test.
std::string takeMessage(MessageSocket& socket) {
    std::string message;
    EXPECT_TRUE(waitUntil([&] { return socket.receive(message); }));
    return message;
}

using test::rawConnect;

// Collects up to `size` bytes, as one read may return fewer than asked for. It stops early at the
// end of the stream or on an error, so a short result means that no more came.
std::string readExactly(int fd, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes.data() + got, size - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

class MessageSocketTest : public ::testing::Test {
  protected:
    fs::path socketPath() const { return folder_.path() / "channel"; }

    // A listening end for this process's own user and a connected end, both Open.
    void connectPair(MessageSocket& listening, MessageSocket& connecting) {
        // Listening comes first: it creates the socket file that connect() looks up.
        listening.listen(socketPath(), ::geteuid());
        ASSERT_EQ(listening.state(), NamedPipeState::Opening);
        // Both ends live in this process, so its own pid is the expected server.
        connecting.connect(socketPath(), ::getpid());
        ASSERT_EQ(connecting.state(), NamedPipeState::Open);
        ASSERT_TRUE(waitUntil([&] { return listening.state() == NamedPipeState::Open; }));
    }

    test::TempFolder folder_;
};

TEST_F(MessageSocketTest, CarriesMessagesWholeAndInOrderBothWays) {
    MessageSocket listening;
    MessageSocket connecting;
    connectPair(listening, connecting);

    // Covers an empty message, a zero byte that would cut a C string short, and a large payload.
    const std::vector<std::string> messages = {"", std::string("a\0b", 3), std::string(200'000, 'x'), "last"};
    for (const std::string& message : messages)
        listening.send(message);
    for (const std::string& message : messages)
        EXPECT_EQ(takeMessage(connecting), message);

    connecting.send("answer");
    EXPECT_EQ(takeMessage(listening), "answer");
}

TEST_F(MessageSocketTest, SocketFileIsOwnerOnlyAndGoesOnceThePeerIsTaken) {
    MessageSocket listening;
    listening.listen(socketPath(), ::geteuid());
    ASSERT_EQ(listening.state(), NamedPipeState::Opening);
    EXPECT_EQ(test::fileMode(socketPath()) & 0777, 0600u);

    MessageSocket connecting;
    connecting.connect(socketPath(), ::getpid());
    ASSERT_TRUE(waitUntil([&] { return listening.state() == NamedPipeState::Open; }));
    // Checked without a wait, so the file has to be gone before the state turns Open.
    EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath())));
}

TEST_F(MessageSocketTest, CloseWhileListeningRemovesTheSocketFile) {
    MessageSocket listening;
    listening.listen(socketPath(), ::geteuid());
    ASSERT_TRUE(fs::exists(fs::symlink_status(socketPath())));
    // The file must be gone when close() returns; nothing polls for it here.
    listening.close();
    EXPECT_EQ(listening.state(), NamedPipeState::Closed);
    EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath())));
}

TEST_F(MessageSocketTest, ListeningOnAnExistingPathFails) {
    // The file has the name that socketPath() gives, so the listener meets it there.
    const fs::path taken = folder_.writeFile("channel", "planted");
    MessageSocket listening;
    listening.listen(taken, ::geteuid());
    EXPECT_EQ(listening.state(), NamedPipeState::Closed);
    EXPECT_NE(listening.writeErrorText().find(L"Could not create socket '"), std::wstring::npos);
    // No channel came about, so both directions report the same failure.
    EXPECT_EQ(listening.writeErrorText(), listening.readErrorText());
    EXPECT_EQ(test::readFileText(taken), "planted");
}

TEST_F(MessageSocketTest, QueuedMessagesGoOutOnceThePeerConnects) {
    MessageSocket listening;
    listening.listen(socketPath(), ::geteuid());
    // Sent while still Opening, so it has to be held until a peer is taken.
    listening.send("early");
    MessageSocket connecting;
    connecting.connect(socketPath(), ::getpid());
    EXPECT_EQ(takeMessage(connecting), "early");
}

TEST_F(MessageSocketTest, RefusesAPeerOfAnotherUserAndKeepsWaiting) {
    test::processSandboxRoot();  // the log lies below it, and Paths sees its root first
    test::LogCapture log;
    MessageSocket listening;
    // Nobody in this process runs as this user, so this process's own connection is refused.
    listening.listen(socketPath(), ::geteuid() + 4242);
    // Queued so that anything sent to the refused peer would show in the read below.
    listening.send("secret");
    // Connecting succeeds even for a refused peer: the kernel completes it before the listener
    // sees who came.
    const UniqueFd intruder = rawConnect(socketPath());
    ASSERT_TRUE(intruder.valid());
    // The refused connection is closed without a byte.
    EXPECT_EQ(readExactly(intruder.get(), 4), "");
    EXPECT_EQ(listening.state(), NamedPipeState::Opening);
    // The read above ended with the close, and the count is taken without a wait, so the line must
    // be logged before the refused connection is closed.
    EXPECT_EQ(log.countContaining(L"Refused a connection to socket '"), 1);
}

TEST_F(MessageSocketTest, ClosingFlushesWhatIsQueued) {
    MessageSocket listening;
    listening.listen(socketPath(), ::geteuid());
    const UniqueFd peer = rawConnect(socketPath());
    ASSERT_TRUE(waitUntil([&] { return listening.state() == NamedPipeState::Open; }));
    listening.send("term");
    // Closing follows the send at once, so the message may still be queued and has to go out
    // first.
    listening.close();
    EXPECT_EQ(readExactly(peer.get(), 8), encodeMessageLength(4) + "term");
    EXPECT_EQ(readExactly(peer.get(), 1), "");  // then the end
}

TEST_F(MessageSocketTest, OversizedLengthClosesWithReadError) {
    MessageSocket listening;
    listening.listen(socketPath(), ::geteuid());
    const UniqueFd peer = rawConnect(socketPath());
    ASSERT_TRUE(waitUntil([&] { return listening.state() == NamedPipeState::Open; }));
    // A whole message, then a length one above the limit: 16777216 + 1 gives the 16777217 in the
    // error text.
    const std::string frame = encodeMessageLength(2) + "ok" + encodeMessageLength(kMaxMessageLength + 1);
    ASSERT_EQ(::write(peer.get(), frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    ASSERT_TRUE(waitUntil([&] { return listening.state() == NamedPipeState::Closed; }));
    EXPECT_EQ(listening.readErrorText(), L"Refused a message of 16777217 bytes (the limit is 16777216)");
    // Only reading failed, so the writing side has no error.
    EXPECT_EQ(listening.writeErrorText(), L"");
    std::string message;
    EXPECT_TRUE(listening.receive(message));  // what came before stays
    EXPECT_EQ(message, "ok");
}

TEST_F(MessageSocketTest, PeerClosingClosesWithoutError) {
    MessageSocket listening;
    MessageSocket connecting;
    connectPair(listening, connecting);
    connecting.send("bye");
    // The end follows right behind the message; the listener must still take in "bye" before it
    // closes.
    connecting.close();
    ASSERT_TRUE(waitUntil([&] { return listening.state() == NamedPipeState::Closed; }));
    EXPECT_EQ(takeMessage(listening), "bye");
    EXPECT_EQ(listening.readErrorText(), L"");
    // Closed and emptied, so there is nothing left to report.
    EXPECT_FALSE(listening.waitForMessage(std::chrono::milliseconds(0)));
}

TEST_F(MessageSocketTest, WaitForMessageReturnsOnArrival) {
    MessageSocket listening;
    MessageSocket connecting;
    connectPair(listening, connecting);
    connecting.send("wake");
    // The 30 seconds are only an upper bound; arrival ends the wait.
    EXPECT_TRUE(listening.waitForMessage(std::chrono::seconds(30)));
}

// What the connecting end refuses before it connects, and the texts it gives.
TEST_F(MessageSocketTest, ConnectRefusesWhatIsNotTheExpectedSocket) {
    QM_REQUIRE_ROOT("to give files to other owners");
    MessageSocket listening;
    listening.listen(socketPath(), ::geteuid());
    const fs::path link = folder_.path() / "link";
    // The link leads to a working listener, so a refusal can only be due to the link itself.
    fs::create_symlink(socketPath(), link);
    const fs::path plain = folder_.writeFile("plain", "");
    const fs::path foreign = folder_.path() / "foreign";
    MessageSocket foreignListener;
    foreignListener.listen(foreign, 0);
    // The owner changes after the listener is up, so this is a live socket that fails only on its
    // owner.
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    const fs::path loose = folder_.path() / "loose";
    MessageSocket looseListener;
    looseListener.listen(loose, 0);
    // Mode 0620 adds just group write, enough to be refused.
    ASSERT_EQ(::chmod(loose.c_str(), 0620), 0);
    const fs::path served = folder_.path() / "served";
    MessageSocket servedListener;
    servedListener.listen(served, 0);

    struct Case {
        fs::path path;
        pid_t peer;
        std::wstring reason;
    };
    const std::vector<Case> cases = {
        {link, ::getpid(), L"not a socket"},
        {plain, ::getpid(), L"not a socket"},
        {foreign, ::getpid(),
         L"owned by user 65534, but process " + std::to_wstring(::getpid()) + L" runs as user 0"},
        {loose, ::getpid(), L"writable by group or others"},
        // pid 1 runs as root like the socket's owner, but it is not the process that serves it.
        {served, 1,
         L"the socket is served by process " + std::to_wstring(::getpid()) + L", not by process 1"},
        {folder_.path() / "missing", ::getpid(), L"No such file or directory"},
    };
    // Refusals are decided before connect() returns, so state and text are read without a wait.
    for (const Case& c : cases) {
        MessageSocket connecting;
        connecting.connect(c.path, c.peer);
        EXPECT_EQ(connecting.state(), NamedPipeState::Closed) << c.path;
        EXPECT_EQ(connecting.readErrorText(),
                  L"Could not connect to socket '" + c.path.wstring() + L"'. Error: '" + c.reason + L"'")
            << c.path;
    }
    EXPECT_EQ(listening.state(), NamedPipeState::Opening);  // refused before connecting
}

}  // namespace
}  // namespace qm
