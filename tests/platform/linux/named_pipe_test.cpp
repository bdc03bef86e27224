/*
 * Checks a one-way message pipe over a fifo that a background thread serves. One end creates the
 * fifo by name and the other joins it; either may be the reader. A pipe is Opening until the other
 * end is there, then Open, and Closed after close() or a failure, or when a reader's writer goes
 * away. Messages may be queued before it opens, and those received outlast the close. Tests
 * therefore wait for a state or for the fifo to appear, and many play one end with a raw
 * descriptor to control the bytes.
 */
#include "platform/linux/named_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/message_framing.h"
#include "platform/linux/posix/unique_fd.h"
#include "platform/linux/private_folder.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/ci_skip.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/thread_count.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::LogCapture;
using test::waitUntil;

class NamedPipeTest : public ::testing::Test {
  protected:
    // The fifos lie in the private folder of the sandbox root's home; made before any pipe thread
    // runs, so that a joining end finds the folder too.
    void SetUp() override {
        test::processSandboxRoot();
        std::wstring problem;
        ASSERT_TRUE(openPrivateFolder(true, problem)) << wideToUtf8(problem);
    }

    // The pid keeps test processes that run side by side apart, the counter the tests within one.
    // No pipe then meets a fifo left by another.
    static std::wstring uniqueName() {
        static int counter = 0;
        return L"pipe-test-" + std::to_wstring(::getpid()) + L"-" + std::to_wstring(++counter);
    }
};

std::string frame(const std::string& payload) {
    return encodeMessageLength(static_cast<std::uint32_t>(payload.size())) + payload;
}

// A line of the captured log holds text (a warning line, with warningOnly).
bool logged(const LogCapture& log, std::wstring_view text, bool warningOnly = false) {
    // Text is matched anywhere in a line, so callers can pass just the part they care about.
    for (const auto& line : log.lines())
        if ((line.warning || !warningOnly) && line.text().find(text) != std::wstring::npos)
            return true;
    return false;
}

// Receives `count` messages, or what arrived before the safety-net timeout.
std::vector<std::string> receiveMessages(NamedPipe& reader, std::size_t count) {
    std::vector<std::string> messages;
    // Messages add up over the polls. The inner loop stops at `count`, so a surplus message stays
    // in the reader, where the caller can still find it.
    waitUntil([&] {
        std::string message;
        while (messages.size() < count && reader.receive(message))
            messages.push_back(message);
        return messages.size() == count;
    });
    return messages;
}

// The test's own end of a fifo. A blocking open waits for the pipe thread's end.
UniqueFd openRaw(const fs::path& path, int flags) {
    // Close-on-exec keeps the descriptor out of child processes: a copy of a writing end there
    // would keep the reader from seeing the end of the stream.
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC));
    EXPECT_TRUE(fd) << path << ": " << std::strerror(errno);
    return fd;
}

// Writes all bytes in chunks of at most `piece`, which must not be 0. A write may take fewer bytes
// than offered, so the view moves on by the count returned.
void writeRaw(int fd, std::string_view bytes, std::size_t piece) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), std::min(piece, bytes.size()));
        ASSERT_GT(count, 0) << std::strerror(errno);
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

// Reads one whole message from a non-blocking raw reader.
std::optional<std::string> readRawMessage(int fd) {
    // The decoder outlives the single polls, so a message that arrives in parts is put together
    // over several of them.
    MessageFrameDecoder decoder;
    std::string message;
    const bool complete = waitUntil([&] {
        char byte;
        // One byte at a time, so that nothing of a following message is consumed.
        while (::read(fd, &byte, 1) == 1) {
            decoder.feed(std::string_view(&byte, 1));
            if (decoder.next(message))
                return true;
        }
        // Nothing to read now, or no writer there: the next poll tries again.
        return false;
    });
    // An empty optional means a timeout, which keeps it apart from an empty message.
    return complete ? std::optional(message) : std::nullopt;
}

TEST_F(NamedPipeTest, MessagesArriveWholeAndInOrderWhicheverEndCreates) {
    // The 200,000 bytes exceed the 65536 that a Linux fifo usually holds, so that message can only
    // pass while the reader keeps draining. Empty messages stand first and last, where a lost one
    // would be easy to miss.
    const std::vector<std::string> messages = {"", "first", std::string(200'000, 'm'), std::string("a\0b", 3),
                                               ""};
    for (const bool readerCreates : {true, false}) {
        SCOPED_TRACE(readerCreates ? "reader creates" : "writer creates");
        const std::wstring name = uniqueName();
        NamedPipe reader;
        NamedPipe writer;
        NamedPipe& creator = readerCreates ? reader : writer;
        NamedPipe& joiner = readerCreates ? writer : reader;
        creator.create(name, readerCreates ? NamedPipeMode::Read : NamedPipeMode::Write);
        // The joining end does not create a fifo, so it must be there before open().
        ASSERT_TRUE(waitUntil([&] { return fs::exists(NamedPipe::fifoPath(name)); }));
        EXPECT_EQ(creator.state(), NamedPipeState::Opening);
        // Queued before the pipe is open: sent once it is.
        if (!readerCreates)
            for (const auto& message : messages)
                writer.send(message);
        // When the reader creates, the writer gets its mode only here, so its messages are sent
        // after this call.
        joiner.open(name, readerCreates ? NamedPipeMode::Write : NamedPipeMode::Read);
        if (readerCreates)
            for (const auto& message : messages)
                writer.send(message);

        EXPECT_EQ(receiveMessages(reader, messages.size()), messages);
        EXPECT_EQ(reader.state(), NamedPipeState::Open);
        EXPECT_EQ(writer.state(), NamedPipeState::Open);
        EXPECT_TRUE(reader.errorText().empty());
    }
}

TEST_F(NamedPipeTest, ReaderAssemblesMessagesFromPiecesOfAnySize) {
    const std::vector<std::string> messages = {"", "alpha", std::string("\0\x01\xfe", 3),
                                               std::string(5000, 'z')};
    std::string stream;
    for (const auto& message : messages)
        stream += frame(message);
    // Pieces of 1 and 3 bytes cut through the length fields; the last size offers all four frames,
    // 4 + 9 + 7 + 5004 = 5024 bytes, in one write.
    for (const std::size_t piece : {std::size_t(1), std::size_t(3), stream.size()}) {
        SCOPED_TRACE("piece size " + std::to_string(piece));
        const std::wstring name = uniqueName();
        NamedPipe reader;
        reader.create(name, NamedPipeMode::Read);
        ASSERT_TRUE(waitUntil([&] { return fs::exists(NamedPipe::fifoPath(name)); }));
        // This open blocks until the pipe thread has the reading end, so no write can meet a fifo
        // without a reader.
        const UniqueFd writer = openRaw(NamedPipe::fifoPath(name), O_WRONLY);
        writeRaw(writer.get(), stream, piece);
        EXPECT_EQ(receiveMessages(reader, messages.size()), messages);
    }
}

TEST_F(NamedPipeTest, WriterClosingClosesReaderWhichKeepsItsMessagesAndRemovesItsFifo) {
    const std::wstring name = uniqueName();
    const fs::path path = NamedPipe::fifoPath(name);
    NamedPipe reader;
    reader.create(name, NamedPipeMode::Read);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(path); }));
    {
        // The end of this block closes the only writing end, which the reader sees as the end of
        // the stream.
        const UniqueFd writer = openRaw(path, O_WRONLY);
        // The last message is cut short by the close and is lost.
        writeRaw(writer.get(), frame("one") + frame("two") + encodeMessageLength(10) + "cut", 4096);
    }
    ASSERT_TRUE(waitUntil([&] { return reader.state() == NamedPipeState::Closed; }));
    // Waited for separately, as the state may turn Closed before the fifo is gone.
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(path); }));
    std::string message;
    ASSERT_TRUE(reader.receive(message));
    EXPECT_EQ(message, "one");
    ASSERT_TRUE(reader.receive(message));
    EXPECT_EQ(message, "two");
    // The three bytes that came of the announced ten never show up as a message.
    EXPECT_FALSE(reader.receive(message));
    // A writer that goes away is a normal end, even in the middle of a message.
    EXPECT_TRUE(reader.errorText().empty());
}

TEST_F(NamedPipeTest, JoiningEndLeavesTheFifoAndCreatingEndRemovesIt) {
    const std::wstring name = uniqueName();
    const fs::path path = NamedPipe::fifoPath(name);
    NamedPipe writer;
    NamedPipe reader;
    writer.create(name, NamedPipeMode::Write);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(path); }));
    reader.open(name, NamedPipeMode::Read);
    writer.send("hello");
    // Taking the message first makes sure that the reader is open and has nothing left to read
    // when it is closed.
    ASSERT_EQ(receiveMessages(reader, 1), std::vector<std::string>{"hello"});

    // The reader sits in an idle read: close interrupts it.
    reader.close();
    EXPECT_EQ(reader.state(), NamedPipeState::Closed);
    // Only the creating end removes the fifo, so it outlasts the close of the joining one.
    EXPECT_TRUE(fs::exists(path));
    writer.close();
    EXPECT_EQ(writer.state(), NamedPipeState::Closed);
    // No wait here: the fifo has to be gone when close() returns.
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(NamedPipeTest, CloseWhileOpeningEndsTheThreadAndLogsTheAbort) {
    struct Case {
        const char* label;
        bool creating;
        NamedPipeMode mode;
    };
    for (const Case& c :
         {Case{"create read", true, NamedPipeMode::Read}, Case{"create write", true, NamedPipeMode::Write},
          Case{"open read", false, NamedPipeMode::Read}, Case{"open write", false, NamedPipeMode::Write}}) {
        SCOPED_TRACE(c.label);
        const std::wstring name = uniqueName();
        const fs::path path = NamedPipe::fifoPath(name);
        if (!c.creating) {
            // Joining needs an existing fifo. Nobody opens its other end, so the pipe stays in
            // Opening.
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        LogCapture log;
        NamedPipe pipe;
        if (c.creating) {
            pipe.create(name, c.mode);
            ASSERT_TRUE(waitUntil([&] { return fs::exists(path); }));
        } else {
            pipe.open(name, c.mode);
        }
        EXPECT_EQ(pipe.state(), NamedPipeState::Opening);
        // No other end will ever come, so close() has to break the thread's wait for one;
        // otherwise it would hang here.
        pipe.close();
        EXPECT_EQ(pipe.state(), NamedPipeState::Closed);
        EXPECT_TRUE(logged(log, L"Aborted opening pipe '" + name + L"'"));
        // An abort that was asked for is logged but is not an error.
        EXPECT_TRUE(pipe.errorText().empty());
        // A joining end leaves the fifo behind, so the test clears it away. Errors do not matter,
        // as a creating end may have removed its own.
        boost::system::error_code ignored;
        fs::remove(path, ignored);
    }
}

TEST_F(NamedPipeTest, ReceiveOnlyReadsAndSendOnlyWrites) {
    const std::wstring name = uniqueName();
    NamedPipe reader;
    NamedPipe writer;
    reader.create(name, NamedPipeMode::Read);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(NamedPipe::fifoPath(name)); }));
    writer.open(name, NamedPipeMode::Write);
    // A send on a reading end has no effect: "real" has to be the first and only message to come
    // out.
    reader.send("sent on the reading end");
    writer.send("real");
    EXPECT_EQ(receiveMessages(reader, 1), std::vector<std::string>{"real"});
    std::string message;
    EXPECT_FALSE(reader.receive(message));
    EXPECT_FALSE(writer.receive(message));
}

TEST_F(NamedPipeTest, ModeOtherThanReadOrWriteIsRefused) {
    // Neither number is the mode for reading or for writing, and the cast lets them reach create()
    // all the same.
    for (const int mode : {0, 3}) {
        LogCapture log;
        NamedPipe pipe;
        pipe.create(uniqueName(), static_cast<NamedPipeMode>(mode));
        ASSERT_TRUE(waitUntil([&] { return pipe.state() == NamedPipeState::Closed; }));
        EXPECT_EQ(pipe.errorText(), L"Invalid pipe mode");
        // Polled on its own, since the log line may follow the change of state.
        EXPECT_TRUE(waitUntil([&] { return logged(log, L"Invalid pipe mode", true); }));
    }
}

// Makes `name`'s fifo path into something for the access tables.
using FifoSetup = void (*)(const fs::path& path);

void makeOwnFifo(const fs::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}
void makeOpenFifo(const fs::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The mode passed to mkfifo is cut by the umask: with 022, 0660 would end up as 0640. A
    // separate chmod sets it exactly.
    ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
}
void makeRegularFile(const fs::path& path) {
    // The temporary closes the descriptor at once; only the file has to stay.
    UniqueFd(::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
}
void makeLinkToOwnFifo(const fs::path& path) {
    // The target alone would be accepted, so a refusal is due to the link. Its name is the one
    // removeSetup() clears.
    const fs::path target = path.string() + ".target";
    ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
}
void makeOtherUsersFifo(const fs::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Giving a file away needs root, so only a test that requires root may use this setup.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
}

// Clears up after any of the setups. Removing a link leaves its target, hence the second call;
// errors are ignored because the target exists only for the link setup and the pipe may have
// removed the fifo already.
void removeSetup(const fs::path& path) {
    boost::system::error_code ignored;
    fs::remove(path, ignored);
    fs::remove(path.string() + ".target", ignored);
}

TEST_F(NamedPipeTest, CreatingTakesOverOnlyAFifoOfItsOwnUser) {
    struct Case {
        const char* label;
        FifoSetup setup;
        bool accepted;
    };
    // The refused cases share one text: whatever holds the name, it counts as taken.
    const std::wstring refused =
        L"Could not create named pipe. Error: '" + utf8ToWide(std::strerror(EEXIST)) + L"'";
    for (const Case& c :
         {Case{"own fifo", makeOwnFifo, true}, Case{"own fifo open to group", makeOpenFifo, true},
          Case{"regular file", makeRegularFile, false}, Case{"link to own fifo", makeLinkToOwnFifo, false}}) {
        SCOPED_TRACE(c.label);
        const std::wstring name = uniqueName();
        const fs::path path = NamedPipe::fifoPath(name);
        // The object has to be in place before create() meets it.
        c.setup(path);
        NamedPipe pipe;
        pipe.create(name, NamedPipeMode::Read);
        if (c.accepted) {
            // A peer joins, so the pipe opens; the fifo is owner-only by then.
            const UniqueFd peer = openRaw(path, O_WRONLY);
            EXPECT_TRUE(waitUntil([&] { return pipe.state() == NamedPipeState::Open; }));
            struct stat info {};
            ASSERT_EQ(::stat(path.c_str(), &info), 0);
            // The fifo open to the group started as 0660, so 0600 here shows that taking it over
            // also narrowed its mode.
            EXPECT_EQ(info.st_mode & 0777, 0600u);
        } else {
            ASSERT_TRUE(waitUntil([&] { return pipe.state() == NamedPipeState::Closed; }));
            EXPECT_EQ(pipe.errorText(), refused);
        }
        pipe.close();
        removeSetup(path);
    }
}

// The fifo lies beside the single-instance lock, in a folder no other account can enter: nothing
// planted in the shared "/tmp" can take its name, and each user has a fifo of their own.
TEST_F(NamedPipeTest, TheFifoLiesInThisUsersPrivateFolder) {
    const std::wstring name = uniqueName();
    const fs::path path = NamedPipe::fifoPath(name);
    EXPECT_EQ(path, privateFolderPath() / wideToUtf8(name));
    NamedPipe pipe;
    pipe.create(name, NamedPipeMode::Read);
    // Made before create returns: a fifo anywhere else shows at once, not when a wait runs out.
    ASSERT_TRUE(fs::exists(path)) << wideToUtf8(pipe.errorText());
    struct stat folder {};
    // lstat does not follow links, so a link to a folder would fail the check below.
    ASSERT_EQ(::lstat(path.parent_path().c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_uid, ::geteuid());
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    pipe.close();
}

// A poller retries on every tick, and whatever stands in the way may change between tries (an
// alternating text once logged a line per tick): the first set-up failure is logged, later ones
// only update the error text, and no try that fails costs a thread.
TEST_F(NamedPipeTest, SetUpFailuresAreLoggedOnceWhateverTheirTextAndStartNoThread) {
    const std::wstring name = uniqueName();
    const fs::path path = NamedPipe::fifoPath(name);
    makeRegularFile(path);
    struct Try {
        const char* label;
        std::wstring name;
        bool creating;
        std::wstring error;
    };
    // The three texts take turns, so each failure differs from the one before it. Skipping only
    // repeats of the last text would still log every try.
    const Try tries[] = {
        {"a file at the name", name, true,
         L"Could not create named pipe. Error: '" + utf8ToWide(std::strerror(EEXIST)) + L"'"},
        {"a name with a separator", L"sub/" + name, true,
         L"Could not create named pipe. Error: '" + utf8ToWide(std::strerror(EINVAL)) + L"'"},
        {"no fifo to join", name + L"-missing", false,
         L"Could not open named pipe. Error: '" + utf8ToWide(std::strerror(ENOENT)) + L"'"},
    };
    // Taken before the pipe exists, so that a thread started by any try would show as a higher
    // count.
    const std::size_t threads = test::threadCountBaseline();
    LogCapture log;
    // One pipe takes all the tries, so it has to accept a new create() or open() after each
    // failure.
    NamedPipe pipe;
    for (int round = 0; round < 4; ++round) {
        for (const Try& t : tries) {
            SCOPED_TRACE(t.label);
            if (t.creating)
                pipe.create(t.name, NamedPipeMode::Read);
            else
                pipe.open(t.name, NamedPipeMode::Write);
            // Decided before the call returns: no thread was started for it.
            EXPECT_EQ(pipe.state(), NamedPipeState::Closed);
            EXPECT_EQ(pipe.errorText(), t.error);
            EXPECT_EQ(test::processThreadCount(), threads);
        }
    }
    // Four rounds of three tries make 12 failures but one line, and the next check shows that it
    // belongs to the very first.
    EXPECT_EQ(log.countContaining(L"named pipe. Error: "), 1);
    EXPECT_EQ(log.countContaining(tries[0].error), 1);
    removeSetup(path);
}

TEST_F(NamedPipeTest, JoiningOpensOnlyAPrivateFifoOfItsOwnUserAndNeverALink) {
    struct Case {
        const char* label;
        FifoSetup setup;
        int error;
    };
    // The error tells the cases apart: ENOENT for nothing there, ELOOP for a link that is not
    // followed, EPERM for an object that is there but is no fifo or is open to the group.
    for (const Case& c :
         {Case{"missing", nullptr, ENOENT}, Case{"link to own fifo", makeLinkToOwnFifo, ELOOP},
          Case{"regular file", makeRegularFile, EPERM}, Case{"fifo open to group", makeOpenFifo, EPERM}}) {
        SCOPED_TRACE(c.label);
        const std::wstring name = uniqueName();
        const fs::path path = NamedPipe::fifoPath(name);
        // The missing case has no setup and leaves the name free.
        if (c.setup)
            c.setup(path);
        LogCapture log;
        NamedPipe pipe;
        pipe.open(name, NamedPipeMode::Write);
        ASSERT_TRUE(waitUntil([&] { return pipe.state() == NamedPipeState::Closed; }));
        const std::wstring expected =
            L"Could not open named pipe. Error: '" + utf8ToWide(std::strerror(c.error)) + L"'";
        EXPECT_EQ(pipe.errorText(), expected);
        // The text must arrive as a warning, not just as any line.
        EXPECT_TRUE(waitUntil([&] { return logged(log, expected, true); }));
        // Nothing was removed or replaced.
        EXPECT_EQ(c.setup != nullptr, fs::symlink_status(path).type() != fs::file_not_found);
        removeSetup(path);
    }
}

TEST_F(NamedPipeTest, NeitherEndAcceptsAFifoOfAnotherUser) {
    QM_REQUIRE_ROOT("to give a fifo to another user");
    for (const bool creating : {true, false}) {
        SCOPED_TRACE(creating ? "creating" : "joining");
        const std::wstring name = uniqueName();
        const fs::path path = NamedPipe::fifoPath(name);
        // Root may open this fifo despite its 0600 mode, so the refusal has to come from a check
        // of the owner.
        makeOtherUsersFifo(path);
        NamedPipe pipe;
        if (creating)
            pipe.create(name, NamedPipeMode::Read);
        else
            pipe.open(name, NamedPipeMode::Read);
        ASSERT_TRUE(waitUntil([&] { return pipe.state() == NamedPipeState::Closed; }));
        // The creating end reports the name as taken, the joining end that it may not use what it
        // found.
        EXPECT_EQ(pipe.errorText(),
                  creating
                      ? L"Could not create named pipe. Error: '" + utf8ToWide(std::strerror(EEXIST)) + L"'"
                      : L"Could not open named pipe. Error: '" + utf8ToWide(std::strerror(EPERM)) + L"'");
        removeSetup(path);
    }
}

TEST_F(NamedPipeTest, NameWithAFolderSeparatorIsRefused) {
    NamedPipe pipe;
    // The name becomes a file name in the private folder, and a separator would lead to some other
    // folder.
    pipe.create(L"sub/name", NamedPipeMode::Read);
    ASSERT_TRUE(waitUntil([&] { return pipe.state() == NamedPipeState::Closed; }));
    EXPECT_EQ(pipe.errorText(),
              L"Could not create named pipe. Error: '" + utf8ToWide(std::strerror(EINVAL)) + L"'");
}

TEST_F(NamedPipeTest, WriterSurvivesItsReaderGoingAway) {
    const std::wstring name = uniqueName();
    const fs::path path = NamedPipe::fifoPath(name);
    NamedPipe writer;
    writer.create(name, NamedPipeMode::Write);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(path); }));
    {
        // With O_NONBLOCK the open does not wait for the writer, and readRawMessage() can poll
        // without getting stuck.
        const UniqueFd reader = openRaw(path, O_RDONLY | O_NONBLOCK);
        writer.send("first");
        // Reading the whole message shows that the writer is open and leaves nothing in the fifo
        // when this reader goes.
        EXPECT_EQ(readRawMessage(reader.get()), "first");
    }
    // Writing now fails with a broken pipe: the process must see an error, not a signal.
    struct sigaction current {};
    // A null new action only asks for the current one and changes nothing.
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    writer.send("into the void");
    const UniqueFd reader = openRaw(path, O_RDONLY | O_NONBLOCK);
    writer.send("second");
    std::optional<std::string> message = readRawMessage(reader.get());
    // The message written while no reader was there is dropped, unless the new reader came first.
    if (message == "into the void")
        message = readRawMessage(reader.get());
    EXPECT_EQ(message, "second");
    // A write that fails before any byte of its message went out costs that message, not the pipe.
    EXPECT_EQ(writer.state(), NamedPipeState::Open);
}

// The reader goes away after taking only the start of a frame: the rest of it can never be sent, and
// what was written stays in the fifo for the next reader, so the writer ends instead of going on.
TEST_F(NamedPipeTest, WriteFailingInTheMiddleOfAMessageClosesTheWriter) {
    const std::wstring name = uniqueName();
    const fs::path path = NamedPipe::fifoPath(name);
    LogCapture log;
    NamedPipe writer;
    writer.create(name, NamedPipeMode::Write);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(path); }));
    {
        const UniqueFd reader = openRaw(path, O_RDONLY | O_NONBLOCK);
        // Far more than the fifo holds, so the writer is still in the middle of it.
        writer.send(std::string(4 * 1024 * 1024, 'm'));
        // Sixteen bytes are the four of the length and twelve of the payload, so the frame has
        // begun. The whole message is 4 MiB, 64 times the usual 65536 bytes of a fifo, and cannot
        // have gone out yet.
        char start[16];
        ASSERT_TRUE(waitUntil([&] { return ::read(reader.get(), start, sizeof start) == sizeof start; }));
    }
    // The block has closed the only reader, so the writer's next write fails with EPIPE.
    ASSERT_TRUE(waitUntil([&] { return writer.state() == NamedPipeState::Closed; }));
    EXPECT_EQ(writer.errorText(),
              L"Could not write named pipe. Error: '" + utf8ToWide(std::strerror(EPIPE)) + L"'");
    EXPECT_TRUE(waitUntil([&] { return logged(log, writer.errorText(), true); }));
    // Nothing more is sent, and the creating end has removed its fifo.
    writer.send("after");
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(path); }));
}

TEST_F(NamedPipeTest, LengthAboveTheLimitClosesTheReaderWithAnError) {
    const std::wstring name = uniqueName();
    LogCapture log;
    NamedPipe reader;
    reader.create(name, NamedPipeMode::Read);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(NamedPipe::fifoPath(name)); }));
    const UniqueFd writer = openRaw(NamedPipe::fifoPath(name), O_WRONLY);
    // The largest value that four bytes can hold. It has to be compared as unsigned: as a signed
    // number it would be -1 and pass below the limit.
    writeRaw(writer.get(), frame("fine") + encodeMessageLength(0xFFFFFFFF) + "x", 4096);
    ASSERT_TRUE(waitUntil([&] { return reader.state() == NamedPipeState::Closed; }));
    EXPECT_EQ(reader.errorText(),
              L"Could not read named pipe. Error: 'Message of 4294967295 bytes exceeds the limit of 16777216 "
              L"bytes'");
    EXPECT_TRUE(waitUntil([&] { return logged(log, reader.errorText(), true); }));
    // The message that came whole before the refused length can still be received after the close.
    EXPECT_EQ(receiveMessages(reader, 1), std::vector<std::string>{"fine"});
}

}  // namespace
}  // namespace qm
