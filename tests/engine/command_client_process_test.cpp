#include "engine/command_client_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/child_process.h"
#include "platform/linux/posix/process_identity.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/string_utils.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/tree_digest.h"
#include "tests/engine/zip_builder.h"
#include "tests/support/ci_skip.h"
#include "tests/support/elevation_broker.h"
#include "tests/support/log_capture.h"
#include "tests/support/next_message.h"
#include "tests/support/run_as_user.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using namespace std::string_literals;
using test::waitUntil;

using test::nextMessage;

// The elevated command process's loop on a thread of this process, for a channel this test serves
// as the user's process (its parent is this process).
class ElevatedLoop {
  public:
    explicit ElevatedLoop(CommandClientProcessOptions options = {}) {
        user.open(L"");
        thread_ = std::thread([this, options, name = user.name()] {
            runCommandClientProcess(name, ::getpid(), options);
            ended_ = true;
        });
        EXPECT_TRUE(waitUntil([&] { return user.state() == NamedPipeState::Open; }));
    }
    ~ElevatedLoop() {
        user.close();
        thread_.join();
    }
    // Waits until the loop has returned.
    bool ends() const {
        return waitUntil([&] { return ended_.load(); });
    }

    CommandChannel user;

  private:
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

class CommandClientProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::processSandboxRoot();
        QM_REQUIRE_ROOT("to play the elevated side: the user's side of the channel takes only a root peer");
    }
};

TEST_F(CommandClientProcessTest, AnswersRequestsInOrderAndEndsOnTerm) {
    test::LogCapture log;
    test::TempFolder folder;
    const fs::path doomed = folder.makeFolder("Plug-Ins/old.vst");
    ElevatedLoop loop;

    loop.user.send(L"8\0delete\0"s + doomed.wstring());
    loop.user.send(L"9\0copy\0/one"s);
    loop.user.send(L"hello");  // no separator: ignored, no answer
    loop.user.send(L"4294967295\0delete\0/qm-missing/a/b"s);
    loop.user.send(L"10\0term"s);

    EXPECT_EQ(nextMessage(loop.user), L"8\0success\0"s);
    EXPECT_EQ(nextMessage(loop.user), L"9\0error\0Broken copy command received: [copy, /one]"s);
    EXPECT_EQ(nextMessage(loop.user), L"4294967295\0success\0"s);
    ASSERT_TRUE(loop.ends());
    ASSERT_TRUE(waitUntil([&] { return loop.user.state() == NamedPipeState::Closed; }));
    std::wstring extra;
    EXPECT_FALSE(loop.user.receive(extra)) << "term is not answered";
    EXPECT_FALSE(fs::exists(doomed));
    EXPECT_EQ(log.countContaining(L"Received broken message: [hello]"), 1);
    EXPECT_EQ(log.countContaining(L"Termination requested. Closing."), 1);
    EXPECT_EQ(log.countContaining(L"Starting command client. pipe:" + loop.user.name() + L" parent pid:" +
                                  std::to_wstring(::getpid())),
              1);
}

TEST_F(CommandClientProcessTest, RequestNumberThatIsNoNumberEndsTheProcess) {
    for (const std::wstring& request : {L"x\0delete\0/qm-missing/a/b"s, L"-1\0delete\0/qm-missing/a/b"s,
                                        L"4294967296\0delete\0/qm-missing/a/b"s}) {
        test::LogCapture log;
        ElevatedLoop loop;
        loop.user.send(request);
        ASSERT_TRUE(loop.ends()) << wideToUtf8(request);
        EXPECT_EQ(log.countContaining(L"Unknown error: parseRequestNumber"), 1) << wideToUtf8(request);
        std::wstring answer;
        EXPECT_FALSE(loop.user.receive(answer));
    }
}

// The user may send its words and close before the elevated side has looked at its channel: the
// words are still carried out, and the end is logged as the channel's. The elevated side is held
// right after its open until the close shows on its channel, so the race goes the hard way each time.
TEST_F(CommandClientProcessTest, CarriesOutWhatCameBeforeTheChannelClosedThenEnds) {
    test::TempFolder folder;
    for (const bool withWords : {false, true}) {
        test::LogCapture log;
        const fs::path doomed = folder.makeFolder(withWords ? "Plug-Ins/old.vst" : "Plug-Ins/kept.vst");
        CommandChannel user;
        ASSERT_TRUE(user.open(L""));
        std::atomic<bool> closeSeen{false};
        std::thread elevatedSide([&closeSeen, name = user.name()] {
            const ProcessEndWatch parent(::getpid());
            CommandChannel elevated;
            const bool opened = elevated.open(name, ::getpid());
            closeSeen = waitUntil([&] { return elevated.state() == NamedPipeState::Closed; });
            serveCommandChannel(elevated, opened, parent);
        });
        EXPECT_TRUE(waitUntil([&] { return user.state() == NamedPipeState::Open; }));
        if (withWords)
            user.send(L"1\0delete\0"s + doomed.wstring());
        user.close();
        elevatedSide.join();
        EXPECT_TRUE(closeSeen) << "the elevated side looked at its channel before the close";
        EXPECT_EQ(log.countContaining(L"Pipe is dead. Closing."), 1) << withWords;
        EXPECT_EQ(log.countContaining(L"Failed to open message queue"), 0) << withWords;
        EXPECT_EQ(fs::exists(doomed), !withWords);
    }
}

TEST_F(CommandClientProcessTest, EndsWhenLeftAlone) {
    test::LogCapture log;
    CommandClientProcessOptions options;
    options.idleLimit = std::chrono::milliseconds(200);
    ElevatedLoop loop(options);
    ASSERT_TRUE(loop.ends());
    EXPECT_EQ(log.countContaining(L"Shutting down due to inactivity."), 1);
}

TEST_F(CommandClientProcessTest, LogsReceivedWordsWithControlCharactersEscaped) {
    test::LogCapture log;
    ElevatedLoop loop;
    loop.user.send(L"1\0delete\0/x\n[WARN] forged"s);
    EXPECT_EQ(nextMessage(loop.user).substr(0, 8), L"1\0error\0"s);
    int seen = 0;
    for (const std::wstring& text : log.texts()) {
        if (startsWith(text, L"Received message: ") || startsWith(text, L"[1, error, ")) {
            EXPECT_EQ(text.find(L'\n'), std::wstring::npos) << wideToUtf8(text);
            ++seen;
        }
    }
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(log.countContaining(L"Received message: [1, delete, /x\\n[WARN] forged]"), 1);
}

TEST_F(CommandClientProcessTest, ChannelItsParentDoesNotServeEndsItAtOnce) {
    test::LogCapture log;
    runCommandClientProcess(L"1_2_3_4", ::getpid());
    EXPECT_EQ(log.countContaining(L"Failed to open message queue: 'Could not connect to socket '"), 1);
}

// Ends a child that a failed assertion would otherwise leave behind. Only this process reaps its
// children, so a child still Running still owns its pid.
struct KillOnExit {
    ChildProcess& child;
    ~KillOnExit() {
        if (child.status() == ProcessStatus::Running)
            ::kill(child.pid(), SIGKILL);
    }
};

// The real privilege split: the client runs as another user in a program of its own, the elevated
// command process as root, started by a root broker as the elevation command would start it.
class ElevatedCommandProcessSplitTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::processSandboxRoot();
        if (!test::canSwitchUser())
            return;
        // Code that runs as root lies in a root-owned folder nobody else may change (the launch
        // check insists), which the other user can reach (the checkout may not be).
        binFolder_ = std::make_unique<test::TempFolder>("qm-bin-");
        program_ = fs::canonical(binFolder_->path()) / "command_client";
        fs::copy_file(test::helperBinaryPath("command_client"), program_);
        fs::permissions(program_, fs::perms(0755));
        brokerFolder_ = std::make_unique<test::TempFolder>("qm-broker-");
        broker_ = std::make_unique<test::ElevationBroker>(
            test::helperBinaryPath("elevation_broker"), brokerFolder_->path() / "broker",
            test::kUnprivilegedUid, std::vector<std::string>{program_.string()});
    }
    static void TearDownTestSuite() {
        broker_.reset();
        brokerFolder_.reset();
        binFolder_.reset();
    }
    void SetUp() override { QM_REQUIRE_PRIVILEGE_SPLIT(); }

    static std::string brokerSocket() { return broker_->socketPath().string(); }

    // The "key=value" lines of a test role: the last value of each key, and the client's log lines.
    struct Report {
        std::map<std::string, std::string> values;
        std::vector<std::string> log;
        std::string at(const std::string& key) const {
            const auto found = values.find(key);
            return found == values.end() ? "<missing>" : found->second;
        }
        bool logged(const std::string& needle) const {
            for (const std::string& line : log) {
                if (line.find(needle) != std::string::npos)
                    return true;
            }
            return false;
        }
    };
    static Report parse(const std::string& output) {
        Report report;
        for (const std::wstring& wide : split(utf8ToWide(output), L'\n')) {
            const std::string line = wideToUtf8(wide);
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            if (line.compare(0, equals, "log") == 0)
                report.log.push_back(line.substr(equals + 1));
            else
                report.values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return report;
    }

    // The message parts of the log lines of the process that logged `marker` first.
    static std::vector<std::wstring> linesOfProcessThatLogged(const std::wstring& marker) {
        // "[YYYY-MM-DD HH:MM:SS:" is followed by the process tag up to "~".
        constexpr std::size_t kTagStart = 21;
        const std::vector<std::wstring> lines = split(readLogFile(), L'\n');
        std::wstring tag;
        for (const std::wstring& line : lines) {
            if (line.find(marker) != std::wstring::npos && line.size() > kTagStart) {
                tag = line.substr(kTagStart, line.find(L'~') - kTagStart);
                break;
            }
        }
        std::vector<std::wstring> texts;
        for (const std::wstring& line : lines) {
            if (tag.empty() || line.size() <= kTagStart ||
                line.compare(kTagStart, tag.size() + 1, tag + L"~") != 0)
                continue;
            const std::size_t start = line.find(L"] ");
            texts.push_back(start == std::wstring::npos ? line : line.substr(start + 2));
        }
        return texts;
    }
    static pid_t pidOfProcessThatLogged(const std::wstring& marker) {
        const std::vector<std::wstring> lines = split(readLogFile(), L'\n');
        for (const std::wstring& line : lines) {
            if (line.find(marker) == std::wstring::npos)
                continue;
            const std::size_t space = line.rfind(L' ', line.find(L'~'));
            return static_cast<pid_t>(std::stol(line.substr(space + 1)));
        }
        return 0;
    }
    static bool contains(const std::vector<std::wstring>& texts, const std::wstring& text) {
        for (const std::wstring& t : texts) {
            if (t == text)
                return true;
        }
        return false;
    }

    // Starts a command as the unprivileged user without waiting for it.
    static std::unique_ptr<ChildProcess> startAsUser(const std::vector<std::string>& command) {
        SpawnRequest request;
        request.program = test::helperBinaryPath("drop_privileges");
        request.arguments = {std::to_string(test::kUnprivilegedUid), std::to_string(test::kUnprivilegedGid)};
        request.arguments.insert(request.arguments.end(), command.begin(), command.end());
        request.captureOutput = true;
        return ChildProcess::spawn(request).child;
    }

    // Reads output until it holds every key (a safety-net timeout ends the wait).
    static Report readUntil(int fd, std::string& output, const std::vector<std::string>& keys) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            Report report = parse(output);
            bool complete = true;
            for (const std::string& key : keys)
                complete = complete && report.values.count(key) > 0;
            if (complete || std::chrono::steady_clock::now() >= deadline)
                return report;
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 1000) == 1) {
                char buffer[4096];
                const ssize_t got = ::read(fd, buffer, sizeof buffer);
                if (got <= 0)
                    return parse(output);
                output.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }

    static inline std::unique_ptr<test::TempFolder> binFolder_;
    static inline fs::path program_;
    static inline std::unique_ptr<test::TempFolder> brokerFolder_;
    static inline std::unique_ptr<test::ElevationBroker> broker_;
};

TEST_F(ElevatedCommandProcessSplitTest, RefusedCommandIsCarriedOutAsRootAndTheProcessEndsWithTheClient) {
    // In the data folder, where "create" opens what it makes to everyone: a folder of root's there,
    // 0755, in which the other user may not create.
    const fs::path data = test::processSandboxRoot().dataFolder();
    fs::create_directories(data);
    const fs::path rootOwned = data / fs::unique_path("root-owned-%%%%%%%%");
    ASSERT_TRUE(fs::create_directory(rootOwned));
    fs::permissions(rootOwned, fs::perms(0755));
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            boost::system::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup{rootOwned};
    const fs::path target = rootOwned / "Plug-Ins" / "Quillmarsh";
    const test::RunResult run =
        test::runAsUser({program_.string(), "--testCommand", brokerSocket(), "create", target.string()});
    ASSERT_TRUE(run.exitedWith(0)) << run.output;
    const Report report = parse(run.output);
    EXPECT_EQ(report.at("state"), "Done") << run.output;
    EXPECT_EQ(report.at("escalated"), "1");
    EXPECT_EQ(report.at("request"), "1");
    EXPECT_EQ(report.at("launches"), "1");
    EXPECT_EQ(report.at("helper-exit"), "0");
    EXPECT_EQ(report.at("channel-path-exists"), "0");

    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 0777, 0777u);

    const std::wstring channel = utf8ToWide(report.at("channel"));
    const std::vector<std::wstring> helper =
        linesOfProcessThatLogged(L"Starting command client. pipe:" + channel);
    EXPECT_TRUE(contains(helper, L"Received message: [1, create, " + target.wstring() + L"]")) << run.output;
    EXPECT_TRUE(contains(helper, L"Received message: [2, term]")) << wideToUtf8(join(helper, L"\n"));
    EXPECT_TRUE(contains(helper, L"Termination requested. Closing."));
}

// The elevated process unpacks the package its parent names, which lies in the user's own cache and
// belongs to that user: as the user's own file it is trusted there too, though root runs the command.
TEST_F(ElevatedCommandProcessSplitTest, PackageOfTheServedUserIsUnpackedAsRoot) {
    test::TempFolder folder;
    const fs::path own = folder.makeFolder("own");
    ASSERT_EQ(::chown(own.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
    const fs::path package = own / "Foo.zip";
    test::ZipBuilder(package).file("Contents/Info.plist", "plist").close();
    ASSERT_EQ(::chown(package.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
    test::TempFolder rootOwned;  // the other user may not create in it
    const fs::path target = rootOwned.path() / "Plug-Ins" / "Foo.vst3";

    const test::RunResult run = test::runAsUser(
        {program_.string(), "--testCommand", brokerSocket(), "unzip", package.string(), target.string()});

    ASSERT_TRUE(run.exitedWith(0)) << run.output;
    const Report report = parse(run.output);
    EXPECT_EQ(report.at("state"), "Done") << run.output;
    EXPECT_EQ(report.at("escalated"), "1");
    EXPECT_EQ(test::readFileText(target / "Contents/Info.plist"), "plist");
}

// The elevated process stages the unpack beside the installed bundle as the user's own process
// does: an unpack that fails leaves the old bundle byte for byte and no staged folder, and tells the
// user's side whether the package was to blame (only then may it be discarded).
TEST_F(ElevatedCommandProcessSplitTest, AFailedElevatedUnpackKeepsTheOldBundleAndTellsADamagedPackage) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> write;
        const char* damaged;
    };
    const Case cases[] = {
        {"a damaged package",
         [](const fs::path& package) {
             test::ZipBuilder(package)
                 .file("Contents/Info.plist", "plist")
                 .file("Contents/sound.bin", "DAMAGED-SOUND-DATA-DAMAGED-SOUND-DATA", 0644, true)
                 .close();
             test::corruptStoredData(package, "DAMAGED-SOUND-DATA-DAMAGED-SOUND-DATA");
         },
         "1"},
        {"a file where another entry's path needs a folder",
         [](const fs::path& package) {
             test::ZipBuilder(package).file("Contents/x", "file").file("Contents/x/y", "below").close();
         },
         "1"},
        {"a link that leads out",
         [](const fs::path& package) { test::ZipBuilder(package).link("Contents", "../../../etc").close(); },
         "1"},
        {"a name longer than the file system takes",
         [](const fs::path& package) {
             test::ZipBuilder(package)
                 .file("Contents/Info.plist", "plist")
                 .file("Contents/" + std::string(300, 'n'), "long")
                 .close();
         },
         "0"},
        {"links only",
         [](const fs::path& package) { test::ZipBuilder(package).link("Contents", ".").close(); }, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const fs::path own = folder.makeFolder("own");
        ASSERT_EQ(::chown(own.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
        const fs::path package = own / "Foo.zip";
        c.write(package);
        ASSERT_EQ(::chown(package.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
        test::TempFolder rootOwned;  // the other user may not create in it
        const fs::path target = rootOwned.path() / "Plug-Ins" / "Foo.vst3";
        fs::create_directories(target / "Contents");
        std::ofstream((target / "Contents/old.txt").string()) << "old";
        const std::string before = test::treeDigest(target);

        const test::RunResult run = test::runAsUser(
            {program_.string(), "--testCommand", brokerSocket(), "unzip", package.string(), target.string()});

        ASSERT_TRUE(run.exitedWith(0)) << run.output;
        const Report report = parse(run.output);
        EXPECT_EQ(report.at("state"), "Failed") << run.output;
        EXPECT_EQ(report.at("escalated"), "1");
        EXPECT_EQ(report.at("damaged"), c.damaged) << run.output;
        EXPECT_EQ(test::treeDigest(target), before);
        EXPECT_EQ(test::namesIn(target.parent_path()), std::set<std::string>{"Foo.vst3"});
        EXPECT_TRUE(fs::exists(package));
    }
}

TEST_F(ElevatedCommandProcessSplitTest, CommandTheUserMayRunLaunchesNothing) {
    test::TempFolder folder;
    const fs::path own = folder.makeFolder("own");
    ASSERT_EQ(::chown(own.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
    const fs::path target = own / "Plug-Ins";
    const test::RunResult run =
        test::runAsUser({program_.string(), "--testCommand", brokerSocket(), "create", target.string()});
    const Report report = parse(run.output);
    EXPECT_EQ(report.at("state"), "Done") << run.output;
    EXPECT_EQ(report.at("escalated"), "0");
    EXPECT_EQ(report.at("launches"), "0");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, test::kUnprivilegedUid);
}

TEST_F(ElevatedCommandProcessSplitTest, ProcessOfTheSameUserPosingAsTheElevatedOneGetsNoCommand) {
    test::TempFolder rootOwned;
    const fs::path target = rootOwned.path() / "Plug-Ins" / "posed";
    const test::RunResult run =
        test::runAsUser({program_.string(), "--testImpostor", "create", target.string()});
    const Report report = parse(run.output);
    EXPECT_EQ(report.at("state"), "Failed") << run.output;
    EXPECT_EQ(report.at("error"), "Could not execute command. Please try again.");
    EXPECT_EQ(report.at("impostor"), "received=0");
    EXPECT_TRUE(report.logged("Refused a connection to socket '")) << run.output;
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(ElevatedCommandProcessSplitTest, ElevatedProcessServesOnlyItsParentNotAnotherProcessOfTheUser) {
    test::TempFolder rootOwned;
    const fs::path target = rootOwned.path() / "Plug-Ins" / "forged";
    // A name of its own on every run: the log file keeps the lines of earlier runs.
    static int run = 0;
    const std::wstring name = std::to_wstring(::getpid()) + L"_17_23_" + std::to_wstring(++run);
    const std::unique_ptr<ChildProcess> parent = startAsUser({"sleep", "600"});
    ASSERT_TRUE(parent);
    const KillOnExit endParent{*parent};
    // Another process of the parent's user serves the parent's channel and sends a request.
    const std::unique_ptr<ChildProcess> forger = startAsUser(
        {program_.string(), "--testListen", CommandChannel::socketPath(name).string(), target.string()});
    ASSERT_TRUE(forger);
    const KillOnExit endForger{*forger};
    const UniqueFd forgerOutput = forger->takeOutput();
    std::string output;
    const Report listening = readUntil(forgerOutput.get(), output, {"listening"});
    ASSERT_NE(listening.at("listening"), "<missing>") << output;

    const test::RunResult elevated =
        test::runCommand({program_.string(), "--commandClient", std::to_string(parent->pid()),
                          wideToUtf8(name), test::processSandboxRoot().root().string()});
    EXPECT_TRUE(elevated.exitedWith(0)) << elevated.output;
    EXPECT_EQ(readUntil(forgerOutput.get(), output, {"received"}).at("received"), "0");
    EXPECT_FALSE(fs::exists(target));
    const std::vector<std::wstring> helper =
        linesOfProcessThatLogged(L"Starting command client. pipe:" + name);
    const std::wstring refusal = L"the socket is served by process " + utf8ToWide(listening.at("listening")) +
                                 L", not by process " + std::to_wstring(parent->pid());
    bool refused = false;
    for (const std::wstring& text : helper)
        refused = refused || (startsWith(text, L"Failed to open message queue: ") &&
                              text.find(refusal) != std::wstring::npos);
    EXPECT_TRUE(refused) << wideToUtf8(join(helper, L"\n"));
}

// The parent is killed and reaped at once. Its end closes the channel a moment before it shows as
// the end of the process; the elevated process names the cause: the dead parent.
TEST_F(ElevatedCommandProcessSplitTest, KilledParentEndsTheElevatedProcess) {
    test::TempFolder rootOwned;
    const std::unique_ptr<ChildProcess> client = startAsUser(
        {program_.string(), "--testHold", brokerSocket(), (rootOwned.path() / "Plug-Ins/held").string()});
    ASSERT_TRUE(client);
    const KillOnExit endClient{*client};
    const UniqueFd clientOutput = client->takeOutput();
    std::string output;
    const Report report = readUntil(clientOutput.get(), output, {"ready", "channel"});
    ASSERT_EQ(report.at("state"), "Done") << output;
    const std::wstring marker = L"Starting command client. pipe:" + utf8ToWide(report.at("channel"));
    const pid_t helperPid = pidOfProcessThatLogged(marker);
    ASSERT_GT(helperPid, 0);
    ASSERT_TRUE(isProcessAlive(helperPid));

    ASSERT_EQ(::kill(client->pid(), SIGKILL), 0);
    client->wait();
    EXPECT_TRUE(waitUntil(
        [&] { return contains(linesOfProcessThatLogged(marker), L"Parent process is dead. Closing."); }));
    EXPECT_FALSE(contains(linesOfProcessThatLogged(marker), L"Pipe is dead. Closing."));
    EXPECT_TRUE(waitUntil([&] { return !isProcessAlive(helperPid); }));
}

}  // namespace
}  // namespace qm
