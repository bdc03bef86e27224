/*
 * Opens both ends of a command channel inside one process and checks the names, states, error
 * texts and bytes that pass between them. The user's end opens with an empty name, draws one and
 * listens on a socket at the path made from it; the elevated end then opens with that name and the
 * pid that must be serving it. The order matters, since an elevated end that finds no socket is
 * closed at once. Messages travel as whole texts and are taken at the other end by polling.
 */
#include "engine/command_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/message_framing.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/ci_skip.h"
#include "tests/support/log_capture.h"
#include "tests/support/raw_socket.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::waitUntil;
using namespace std::string_literals;

// Polls because a message arrives some time after the send. A timeout is recorded as a failure but
// does not stop the test, so the caller's comparison still runs.
std::wstring takeMessage(CommandChannel& channel) {
    std::wstring message;
    EXPECT_TRUE(waitUntil([&] { return channel.receive(message); }));
    return message;
}

class CommandChannelTest : public ::testing::Test {
  protected:
    void SetUp() override { test::processSandboxRoot(); }
};

// The user's side accepts only a peer running as root; these tests are that peer themselves.
#define REQUIRE_ROOT() QM_REQUIRE_ROOT("to play the elevated command process")

TEST_F(CommandChannelTest, EveryOpenDrawsANewNameAndSocket) {
    test::LogCapture log;
    CommandChannel channel;
    channel.open(L"");
    const std::wstring first = channel.name();
    EXPECT_TRUE(CommandChannel::isChannelName(first)) << wideToUtf8(first);
    // Opening means the socket is there but no peer has connected yet.
    EXPECT_EQ(channel.state(), NamedPipeState::Opening);
    const fs::path firstPath = CommandChannel::socketPath(first);
    EXPECT_EQ(firstPath, test::processSandboxRoot().tmp() / ("com.quillmarsh." + wideToUtf8(first)));
    EXPECT_TRUE(fs::exists(fs::symlink_status(firstPath)));

    channel.open(L"");
    EXPECT_NE(channel.name(), first);
    EXPECT_FALSE(fs::exists(fs::symlink_status(firstPath)));  // the previous channel is closed first
    // Counts the first name alone: the second open logs its own name, so one line shows that the
    // first open created its pipe once.
    EXPECT_EQ(log.countContaining(L"Creating pipe: " + first), 1);

    channel.close();
    EXPECT_EQ(channel.name(), L"");
    EXPECT_EQ(channel.state(), NamedPipeState::Closed);
    EXPECT_EQ(channel.errorText(), L"");
}

TEST_F(CommandChannelTest, ChannelNamesAreFourDecimalNumbersOf32Bits) {
    for (const wchar_t* name : {L"1_2_3_4", L"0_4294967295_17_9"})
        EXPECT_TRUE(CommandChannel::isChannelName(name)) << wideToUtf8(name);
    // Each entry breaks one rule: too few or too many numbers, a letter, 4294967296 (one above the
    // 32-bit maximum accepted above), a leading zero, path parts, an empty number, a sign. A name
    // becomes part of a file path, so path parts must not get through.
    for (const wchar_t* name : {L"", L"1_2_3", L"1_2_3_4_5", L"1_2_3_x", L"1_2_3_4294967296", L"01_2_3_4",
                                L"../../x_1_2_3", L"1_2_3_4/..", L"1__3_4", L"-1_2_3_4"})
        EXPECT_FALSE(CommandChannel::isChannelName(name)) << wideToUtf8(name);
}

TEST_F(CommandChannelTest, ElevatedSideRefusesANameOfAnotherForm) {
    test::LogCapture log;
    CommandChannel channel;
    channel.open(L"../../etc/passwd", ::getpid());
    EXPECT_EQ(channel.state(), NamedPipeState::Closed);
    // The same reason stands twice because the error text has one quoted part for each direction,
    // and a refused name fails both.
    EXPECT_EQ(channel.errorText(),
              L"'Not a channel name: '../../etc/passwd'' / 'Not a channel name: '../../etc/passwd''");
    EXPECT_EQ(log.countContaining(L"Opening pipe: ../../etc/passwd"), 1);
}

TEST_F(CommandChannelTest, ErrorTextNamesBothDirections) {
    CommandChannel channel;
    // The name has the right form, so the open gets past the name check and fails at the connect.
    channel.open(L"1_2_3_4", ::getpid());  // nobody serves it
    EXPECT_EQ(channel.state(), NamedPipeState::Closed);
    const std::wstring reason = L"Could not connect to socket '" +
                                utf8ToWide(CommandChannel::socketPath(L"1_2_3_4").string()) +
                                L"'. Error: 'No such file or directory'";
    EXPECT_EQ(channel.errorText(), L"'" + reason + L"' / '" + reason + L"'");
}

TEST_F(CommandChannelTest, TextCrossesBothWaysWithSeparatorsAndNonAscii) {
    REQUIRE_ROOT();
    CommandChannel user;
    user.open(L"");
    CommandChannel elevated;
    elevated.open(user.name(), ::getpid());
    ASSERT_EQ(elevated.state(), NamedPipeState::Open) << wideToUtf8(elevated.errorText());
    EXPECT_EQ(elevated.name(), user.name());

    // The s suffix keeps the whole literal as a string; without it the text would end at the first
    // NUL, leaving just "7".
    const std::wstring request = L"7\0create\0/Library/Audio/Plug-Ins/VST3/Sch\u00f6n \u266b"s;
    user.send(request);
    EXPECT_EQ(takeMessage(elevated), request);
    const std::wstring response = L"7\0success\0"s;
    elevated.send(response);
    EXPECT_EQ(takeMessage(user), response);
}

TEST_F(CommandChannelTest, WireCarriesLittleEndianLengthAndUtf8) {
    REQUIRE_ROOT();
    CommandChannel user;
    user.open(L"");
    const UniqueFd peer = test::rawConnect(CommandChannel::socketPath(user.name()));
    ASSERT_TRUE(peer);

    // The length counts UTF-8 bytes, not characters: 2 for "12", 1 for NUL, 6 for "delete", 1 for
    // NUL, 3 for "/a/" and 2 for the accented letter make 15, or 0x0f.
    user.send(L"12\0delete\0/a/\u00e9"s);
    // The header is a literal of its own because "\0" directly followed by "12" would be read as
    // the single octal escape \012.
    const std::string expected =
        "\x0f\0\0\0"
        "12\0delete\0/a/\xc3\xa9"s;
    std::string got(expected.size(), '\0');
    std::size_t have = 0;
    // One read may return just a part of the 19 bytes, so it repeats until all are there; 0
    // (closed) or an error ends the test.
    while (have < got.size()) {
        const ssize_t n = ::read(peer.get(), got.data() + have, got.size() - have);
        ASSERT_GT(n, 0);
        have += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(got, expected);
}

TEST_F(CommandChannelTest, ReopeningDropsWhatTheOldChannelHadQueued) {
    REQUIRE_ROOT();
    CommandChannel user;
    user.open(L"");
    user.send(L"stale request");  // never delivered: nobody connected
    user.open(L"");
    CommandChannel elevated;
    elevated.open(user.name(), ::getpid());
    ASSERT_EQ(elevated.state(), NamedPipeState::Open);
    // Had the stale request survived the second open, it would be the first message taken below.
    user.send(L"fresh request");
    EXPECT_EQ(takeMessage(elevated), L"fresh request");
}

}  // namespace
}  // namespace qm
