/*
 * The tests write through the logging functions and compare two sinks: the log file in the
 * process's sandbox, and the lines that LogCapture collects from the system log. They cover the
 * line layout, escaping, levels, the size limit, concurrent writers and reading the file back. The
 * log file stays open between calls, and checks such as the size limit happen when it is opened,
 * so a test that needs a new start must close the log before it removes or replaces the file.
 * Several tests plant links or use another account to show that the log leaves other people's
 * files alone.
 */
#include "sdk/src/common/util/logging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/posix/process_identity.h"
#include "sdk/src/common/util/log_file_read.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_as_user.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {
namespace fs = boost::filesystem;
using test::LogCapture;

// Every test starts without a log file and with the log closed, inside this process's sandbox.
class LoggingTest : public ::testing::Test {
  protected:
    // The sandbox must exist before logFilePath() is used. The log is closed before the file is
    // removed, since an open descriptor would go on writing to the deleted file.
    void SetUp() override {
        test::processSandboxRoot();
        closeLogFile();
        boost::system::error_code ignored;
        fs::remove(logFilePath(), ignored);
        savedLevel_ = logLevel.load();
        // Level 2 writes both information and warnings, which the tests take for granted unless
        // they set a level themselves.
        logLevel = 2;
    }
    void TearDown() override {
        logLevel = savedLevel_;
        closeLogFile();
    }

    // A missing file counts as empty text, so a test can check that nothing was written without
    // caring whether the file was created.
    static std::string fileText() {
        return fs::exists(logFilePath()) ? test::readFileText(logFilePath()) : "";
    }

    // Only text that ends in a newline counts as a line: "a\nb" gives just "a". Empty lines are
    // kept.
    static std::vector<std::string> fileLines() {
        std::vector<std::string> lines;
        const std::string text = fileText();
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    // Growing the file with ftruncate gives it the wanted size, filled with zero bytes, without
    // writing them. Callers close the log first, so that its next line opens this file and meets
    // the size check.
    static void makeSparseLogFile(off_t size) {
        fs::create_directories(Paths::get().dataFolder);
        const int fd = ::open(logFilePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }

  private:
    int savedLevel_ = 2;
};

TEST(LogLineFormat, MatchesTheLayoutForBothLevels) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const std::time_t time = 1614834367;  // 2021-03-04 05:06:07 UTC
    // The message is text, not a format, so "%d" must come out unchanged.
    EXPECT_EQ(formatLogLine(time, L"Quillmarsh Installer.app 41", 77, LogSeverity::Info, L"ready 100%d"),
              L"[2021-03-04 05:06:07:Quillmarsh Installer.app 41~77:INFO] ready 100%d\n");
    // A newline at the end of the message is dropped and one inside it is escaped, so the line
    // ends in a single newline. The thread number is the largest 64-bit value, to show that it is
    // printed unsigned.
    EXPECT_EQ(formatLogLine(time, L"T 1", 18446744073709551615ull, LogSeverity::Warning, L"two\nlines\n"),
              L"[2021-03-04 05:06:07:T 1~18446744073709551615:WARN] two\\nlines\n");
}

// A product name is outside text: whatever it holds, a message stays one plain line in the file and
// the system log, and what it held can still be read there.
TEST_F(LoggingTest, ControlCharactersInAMessageNeitherSplitNorColourTheLine) {
    // `name` is what the message contains and `logged` is how both sinks must show it.
    struct Case {
        std::wstring name;
        std::wstring logged;
    };
    // A backslash already in the text is not doubled, so the fifth case passes through unchanged.
    // The no-break space lies just above the C1 range and is printable, so it stays too.
    std::vector<Case> cases = {
        {L"Beta\n[2021-03-04 05:06:07:X 1~1:INFO] forged", L"Beta\\n[2021-03-04 05:06:07:X 1~1:INFO] forged"},
        {L"Beta\rGamma", L"Beta\\rGamma"},
        {L"\x1b[31mRed\x1b[0m", L"\\u{1B}[31mRed\\u{1B}[0m"},
        {L"Tab\tVT\vNEL\x85LS\u2028", L"Tab\\tVT\\u{B}NEL\\u{85}LS\\u{2028}"},
        {L"already \\n escaped", L"already \\n escaped"},
        {L"No-break\u00a0space", L"No-break\u00a0space"},
    };
    // A terminal honours the whole C1 range (0x9B is CSI, 0x9D OSC); a viewer that handles
    // right-to-left text reorders the rest of a line after a bidirectional control.
    for (const char32_t c :
         {0x80,   0x85,   0x9A,   0x9B,   0x9D,   0x9F,   0x2028, 0x2029, 0x061C, 0x200E,
          0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069}) {
        wchar_t escape[16];
        std::swprintf(escape, 16, L"\\u{%X}", static_cast<unsigned>(c));
        std::wstring name = L"Beta";
        name += static_cast<wchar_t>(c);
        name += L"Gamma";
        std::wstring logged = L"Beta";
        logged += escape;
        logged += L"Gamma";
        cases.push_back({name, logged});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.logged));
        // Each case begins with no file, so exactly the two lines logged below are found.
        closeLogFile();
        fs::remove(logFilePath());
        LogCapture capture;
        logInfo(L"Installed " + c.name + L".");
        // The newline at the end must vanish, not appear as an escape.
        logWarning(L"Could not install " + c.name + L".\n");

        EXPECT_EQ(capture.texts(), (std::vector<std::wstring>{L"Installed " + c.logged + L".",
                                                              L"Could not install " + c.logged + L"."}));
        const std::vector<std::string> lines = fileLines();
        ASSERT_EQ(lines.size(), 2u) << fileText();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Both sinks must carry the same line, time stamp included, once the file's UTF-8 is
            // decoded.
            EXPECT_EQ(utf8ToWide(lines[i]) + L"\n", capture.lines()[i].line);
            EXPECT_EQ(lines[i].find_first_of("\r\x1b\t\v"), std::string::npos) << lines[i];
        }
    }
}

TEST_F(LoggingTest, LevelDecidesWhichLinesAreWritten) {
    struct Case {
        int level;
        bool info;
        bool warning;
    };
    // Level 0 writes nothing, 1 only warnings, 2 both. The expected list is built from the flags
    // and must hold for the file and the system log alike.
    for (const Case c : {Case{0, false, false}, Case{1, false, true}, Case{2, true, true}}) {
        SCOPED_TRACE(c.level);
        LogCapture capture;
        closeLogFile();
        fs::remove(logFilePath());
        logLevel = c.level;
        logInfo(L"an info line");
        logWarning(L"a warning line");
        const std::vector<std::string> lines = fileLines();
        const std::vector<test::CapturedLogLine> captured = capture.lines();
        std::vector<std::wstring> expected;
        if (c.info)
            expected.push_back(L"an info line");
        if (c.warning)
            expected.push_back(L"a warning line");
        EXPECT_EQ(capture.texts(), expected);
        ASSERT_EQ(lines.size(), expected.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(utf8ToWide(lines[i]) + L"\n", captured[i].line);
            EXPECT_EQ(captured[i].warning, captured[i].text() == L"a warning line");
        }
    }
}

TEST_F(LoggingTest, LineCarriesProcessTagThreadAndTextToBothSinks) {
    LogCapture capture;
    // Besides a percent sign, the text has characters that take two, three and four bytes in
    // UTF-8, so each length passes through the conversion and back.
    const std::wstring text = L"100%d done \u00e9\u4e2d\U0001F600";
    logWarning(text);

    const std::vector<test::CapturedLogLine> lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    const test::CapturedLogLine& line = lines[0];
    EXPECT_TRUE(line.warning);
    // The tag is the bundle's file name, the process id and the thread id. The time stamp before
    // it cannot be known in advance, so the line is searched for the part after it.
    const std::wstring tag = utf8ToWide(Paths::get().appBundle.filename().string()) + L" " +
                             std::to_wstring(::getpid()) + L"~" + std::to_wstring(::gettid()) + L":WARN] ";
    EXPECT_NE(line.line.find(L":" + tag + text + L"\n"), std::wstring::npos) << wideToUtf8(line.line);
    EXPECT_EQ(fileText(), wideToUtf8(line.line));
    EXPECT_EQ(readLogFile(), line.line);
}

TEST_F(LoggingTest, OpeningOpensUpTheDataFolderAndTheFile) {
    logInfo(L"x");
    // A mode given to open or mkdir is cut down by the umask, so finding all nine bits shows that
    // the log widens the modes itself.
    EXPECT_EQ(test::fileMode(logFilePath()) & 0777, 0777u);
    EXPECT_EQ(test::fileMode(Paths::get().dataFolder) & 0777, 0777u);
}

TEST_F(LoggingTest, OversizedFileIsEmptiedWhenOpenedAndOtherwiseAppendedTo) {
    struct Case {
        off_t size;
        std::uintmax_t keptBytes;
    };
    // The limit is exclusive: 10,000,001 bytes are emptied, while exactly 10,000,000 are kept and
    // appended to.
    for (const Case c : {Case{10'000'001, 0}, Case{10'000'000, 10'000'000}}) {
        SCOPED_TRACE(c.size);
        closeLogFile();
        makeSparseLogFile(c.size);
        LogCapture capture;
        logWarning(L"first after open");
        logWarning(L"second");  // the limit is applied when the file is opened, not while writing
        std::uintmax_t written = 0;
        for (const test::CapturedLogLine& line : capture.lines())
            written += wideToUtf8(line.line).size();
        // The file must hold what was kept plus the two lines, measured in UTF-8 bytes as they
        // were written.
        EXPECT_EQ(fs::file_size(logFilePath()), c.keptBytes + written);
    }
}

TEST_F(LoggingTest, ConcurrentWritersNeverInterleaveWithinALine) {
    constexpr int kThreads = 8;
    constexpr int kLinesEach = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Each thread fills its lines with a letter of its own, so a piece of another thread's
            // line would show up in the comparison.
            const std::wstring payload(200, static_cast<wchar_t>(L'a' + t));
            for (int i = 0; i < kLinesEach; ++i)
                logInfo(std::to_wstring(t) + L":" + std::to_wstring(i) + L":" + payload);
        });
    for (std::thread& thread : threads)
        thread.join();

    const std::vector<std::string> lines = fileLines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLinesEach));
    // The next line number expected from each thread. Lines of different threads may alternate
    // freely, but each thread's own must come in order.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        const std::size_t at = line.find(":INFO] ");
        ASSERT_NE(at, std::string::npos) << line;
        // Seven is the length of ":INFO] ", so the text begins right after the tag.
        const std::string text = line.substr(at + 7);
        // The conversion stops at the first colon, so "3:17:ddd" gives thread 3.
        const int t = std::stoi(text);
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        // Each thread's lines arrive whole and in its own order.
        EXPECT_EQ(text,
                  std::to_string(t) + ":" + std::to_string(next[t]) + ":" + std::string(200, char('a' + t)));
        ++next[t];
    }
}

TEST_F(LoggingTest, PlantedSymbolicLinkIsNeverWrittenThroughOrOpenedUp) {
    test::TempFolder elsewhere;
    const fs::path victim = elsewhere.writeFile("victim", "secret\n", 0600);
    fs::create_directories(Paths::get().dataFolder);
    // The log's path now leads to a file outside the data folder. Opening it must fail, and
    // neither the target's content nor its mode may change.
    fs::create_symlink(victim, logFilePath());

    LogCapture capture;
    logWarning(L"must not land in the victim");
    EXPECT_FALSE(openLogFile());

    EXPECT_EQ(test::readFileText(victim), "secret\n");
    EXPECT_EQ(test::fileMode(victim), 0600u);
    EXPECT_EQ(capture.countContaining(L"must not land in the victim"), 1);  // the system log still has it
    // Reading does not follow the link either, so the target's text is not returned as the log.
    EXPECT_EQ(readLogFile(), L"");
}

// Another account gives a file of its own a second name in the shared data folder: the log must not
// append to it (or open it up) through that name.
TEST_F(LoggingTest, PlantedHardLinkIsNeverAppendedTo) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    test::TempFolder elsewhere;
    // The other account has to create its file here and link it into the data folder, so both
    // folders are opened to everyone.
    fs::permissions(elsewhere.path(), fs::perms(0777));
    fs::create_directories(Paths::get().dataFolder);
    fs::permissions(Paths::get().dataFolder, fs::perms(0777));
    const fs::path own = elsewhere.path() / "own";
    // After the script, "sh" is $0, the account's own file is $1 and the log path is $2. Both
    // names lead to one file, so checking the content and mode of `own` also covers what was done
    // through the log's name.
    const test::RunResult planted =
        test::runAsUser({"sh", "-c", "printf 'mine\\n' > \"$1\" && chmod 600 \"$1\" && ln \"$1\" \"$2\"",
                         "sh", own.string(), logFilePath().string()});
    ASSERT_TRUE(planted.exitedWith(0)) << planted.output;

    LogCapture capture;
    logWarning(L"must not land in the other account's file");
    EXPECT_FALSE(openLogFile());

    EXPECT_EQ(test::readFileText(own), "mine\n");
    EXPECT_EQ(test::fileMode(own), 0600u);
    EXPECT_EQ(capture.countContaining(L"must not land"), 1);  // the system log still has it
}

TEST_F(LoggingTest, LogFileThatCannotBeOpenedLosesTheLineWithoutFailing) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    test::TempFolder root;
    // The folder and the file belong to the account running the test and grant others no write
    // access, so the helper, started as another user, can neither open the log for writing nor
    // replace it.
    root.makeFolder("Library/Application Support/Quillmarsh", 0755);
    const fs::path log =
        root.writeFile("Library/Application Support/Quillmarsh/quillMarsh.log", "old\n", 0644);

    test::RunOptions options;
    options.environment = {{"QUILLMARSH_ROOT", root.path().string()}};
    const test::RunResult result =
        test::runHelperAsUser("runtime_probe", {"log-warning", "from nobody"}, options);

    // The helper must end normally although its line is lost. It prints open=0 because the log
    // could not be opened.
    EXPECT_TRUE(result.exitedWith(0)) << result.output;
    EXPECT_EQ(result.output, "open=0\n");
    EXPECT_EQ(test::readFileText(log), "old\n");
}

TEST_F(LoggingTest, ReadLogFileWithoutAFileIsEmpty) {
    EXPECT_EQ(readLogFile(), L"");
    EXPECT_EQ(readLogFileUtf8(), "");
}

// A file within the size limit is read whole; bytes that are not UTF-8 come back as U+FFFD.
// A file that a process wrote past the limit gives its newest part, from the first line that starts
// in its last kLogFileSizeLimit bytes, after a line that counts the bytes left out before it.
TEST_F(LoggingTest, ReadingKeepsTheNewestWholeLinesWithinTheSizeLimitAndRepairsTheText) {
    struct Case {
        const char* name;
        std::string written;
        std::string read;
    };
    const std::size_t limit = kLogFileSizeLimit;
    const std::string full(limit, 'a');
    // In the fifth case the file is 21 + 10,000,000 + 4 bytes long, so the cut falls at byte 25,
    // inside the line that starts at 21. That line is dropped whole, which makes 10,000,021 bytes
    // left out. The limit counts bytes as stored: in the sixth case the repair turns one byte into
    // three, and the kept text ends up longer than the limit.
    const Case cases[] = {
        {"repaired", "line \xff one\n", "line \xef\xbf\xbd one\n"},
        {"well-formed beyond ASCII", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8\n",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8\n"},
        {"at the limit", full, full},
        {"a line starts right at the cut", "dropped\n" + std::string(limit - 1, 'k') + "\n",
         "(8 bytes at the beginning of the log were left out.)\n" + std::string(limit - 1, 'k') + "\n"},
        {"the cut falls inside a line", std::string(20, 'o') + "\n" + std::string(limit - 1, 'n') + "\nnew\n",
         "(10000021 bytes at the beginning of the log were left out.)\nnew\n"},
        {"repaired after the cut", "dropped\ncaf\xff\n" + std::string(limit - 5, 'z'),
         "(8 bytes at the beginning of the log were left out.)\ncaf\xef\xbf\xbd\n" +
             std::string(limit - 5, 'z')},
        {"no line starts after the cut", full + "past the limit",
         "(10000014 bytes at the beginning of the log were left out.)\n"},
    };
    fs::create_directories(Paths::get().dataFolder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is closed here, so the test may replace the file's content directly.
        std::ofstream(logFilePath().string(), std::ios::binary | std::ios::trunc) << c.written;
        const std::string read = readLogFileUtf8();
        EXPECT_EQ(read.size(), c.read.size());
        // Compared as a plain condition so that a failure prints the first 80 bytes, not ten
        // million.
        EXPECT_TRUE(read == c.read) << read.substr(0, 80);
        EXPECT_EQ(readLogFile(), utf8ToWide(c.read));
        // Appended after a head, with room for two bytes more: the text ends as it would alone, and
        // the two bytes go into the same buffer, so the log is never copied.
        std::string text = "head\n";
        appendLogFileUtf8(text, 2);
        EXPECT_TRUE(text == "head\n" + c.read) << text.substr(0, 80);
        const char* const buffer = text.data();
        text += "\n\n";
        EXPECT_EQ(text.data(), buffer);
    }
}

// A log four times the limit: the note, then whole lines up to the last one.
TEST_F(LoggingTest, AFarGrownLogShowsItsLastLinesAfterTheNote) {
    std::string written;
    // Three million entries of 14 bytes each: "entry ", seven digits and a newline. The fixed
    // length lets every position below be calculated.
    written.reserve(42'000'000);
    char line[24];
    for (int i = 0; i < 3'000'000; ++i) {
        std::snprintf(line, sizeof line, "entry %07d\n", i);
        written += line;
    }
    ASSERT_EQ(written.size(), 42'000'000u);
    fs::create_directories(Paths::get().dataFolder);
    std::ofstream(logFilePath().string(), std::ios::binary | std::ios::trunc) << written;
    // Frees the 42 MB before the log is read back.
    written = std::string();

    const std::string read = readLogFileUtf8();
    // The cut at byte 32,000,000 falls inside line 2,285,714 (which starts at 31,999,996).
    const std::string note = "(32000010 bytes at the beginning of the log were left out.)\n";
    ASSERT_GT(read.size(), note.size());
    EXPECT_EQ(read.substr(0, note.size()), note);
    EXPECT_EQ(read.substr(note.size(), 14), "entry 2285715\n");
    // Entries 2,285,715 to 2,999,999 remain, which is 714,285 lines of 14 bytes, or 9,999,990
    // bytes. That is ten short of the limit, the rest of the line that was cut.
    EXPECT_EQ(read.size(), note.size() + 9'999'990);
    EXPECT_EQ(read.substr(read.size() - 14), "entry 2999999\n");
}

TEST_F(LoggingTest, ExceptionReportsReadTheMessageAsUtf8) {
    LogCapture capture;
    logCaughtException(std::runtime_error("Jos\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC full"));
    // 0xE9 announces a three-byte sequence, but a space follows, so that one byte becomes U+FFFD
    // and the text around it survives.
    logCaughtException(std::runtime_error("disk \xE9 full"));
    logUnknownException();
    logUnknownObjcException();
    EXPECT_EQ(capture.texts(),
              (std::vector<std::wstring>{L"Exception caught: Jos\u00e9 \u65e5\u672c full",
                                         L"Exception caught: disk \uFFFD full", L"Unknown exception caught!",
                                         L"Unknown obj-c exception caught!"}));
}

}  // namespace
}  // namespace qm
