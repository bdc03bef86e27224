/*
 * Drives DownloadTask against real local HTTP servers and checks what it leaves on disk: the
 * target, its ".meta" with the validators, and the ".part" that collects the body. A test usually
 * prepares the cache folder, scripts the server's answers, runs the task on the calling thread,
 * then looks at the state, the requests and the files. The program start time is shared by the
 * whole process and decides whether a ".meta" counts as confirmed in this run, so tests move it or
 * the file times to play earlier and later runs. Hooks on log lines let some tests step in at a
 * chosen moment of a download. The last fixture repeats the main paths against a static web
 * server, once through a proxy that cuts the connection.
 */
#include "net/download_task.h"

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/http_system.h"
#include "net/program_start_time.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/cutting_tcp_proxy.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_line_hook.h"
#include "tests/support/pattern_body.h"
#include "tests/support/run_as_user.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/static_http_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::patternBody;
using test::ScriptedAnswer;

// Whole seconds, the same grain as modificationTime() and the program start time, so the three can
// be compared directly.
std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Sets the access time along with the modification time. A failing ASSERT only leaves this helper,
// the calling test goes on.
void setModificationTime(const fs::path& path, std::int64_t seconds) {
    const utimbuf times{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

// EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. For a
// missing file the test is marked as failed and the result is 0 from the zeroed struct.
std::int64_t modificationTime(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mtim.tv_sec;
}

// googletest builds a new fixture object for each test, so server, request counts and folder start
// empty. Only the sandbox and the program start time outlive a test, and SetUp sets the latter
// again.
class DownloadTaskTest : public testing::Test {
  protected:
    // Logging reads Paths: keep it inside the sandbox.
    static void SetUpTestSuite() { test::processSandboxRoot(); }

    // Every test plays a run that started 100 s ago, unless it says otherwise.
    void SetUp() override { setProgramStartTime(now() - 100); }

    // A target in the cache left by an earlier run: its ".meta" is older than this run's start.
    void writeOldCopy(std::string_view content, std::optional<std::string_view> meta) {
        // Without a meta this leaves a ".meta" that is already there alone, so loops that pass
        // nullopt clear the cache folder first.
        folder_.writeFile("cache/file.zip", content);
        if (meta) {
            folder_.writeFile("cache/file.zip.meta", *meta);
            // 1000 s ago against a start 100 s ago: the ".meta" is 900 s too old to count as
            // confirmed, so the task has to ask the server.
            setModificationTime(metaPath(), now() - 1000);
        }
    }

    // Blocks until the task has ended. Whatever path is asked for, the file goes to target(); the
    // path only picks which answers of the server are used.
    boost::shared_ptr<DownloadTask> run(std::string_view path = "/file.zip") {
        auto task = DownloadTask::create(&http_, utf8ToWide(server_.url(path)), target());
        task->runToCompletion();
        return task;
    }

    fs::path target() const { return folder_.path() / "cache" / "file.zip"; }
    fs::path metaPath() const { return folder_.path() / "cache" / "file.zip.meta"; }
    fs::path partPath() const { return folder_.path() / "cache" / "file.zip.part"; }

    test::ScriptedHttpServer server_;
    HTTPSystem http_{L"test"};
    test::TempFolder folder_;
};

TEST_F(DownloadTaskTest, FirstDownloadWritesTargetAndMetaWithTheServersValidators) {
    const std::string body = patternBody(100000);
    server_.enqueue("/file.zip", ScriptedAnswer::ok(body)
                                     .header("Last-Modified", "Tue, 02 Jan 2024 10:00:00 GMT")
                                     .header("ETag", "\"5f-abc\""));
    const auto task = run();

    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    const auto requests = server_.requests("/file.zip");
    ASSERT_EQ(requests.size(), 1u);
    // There is no old copy to confirm, so the request must be unconditional: a 304 would leave the
    // task with no file at all.
    EXPECT_FALSE(requests[0].header("If-None-Match"));
    EXPECT_FALSE(requests[0].header("If-Modified-Since"));
    EXPECT_EQ(test::readFileText(target()), body);
    // The ".meta" layout that the other tests rely on: Last-Modified on the first line, the ETag
    // with its quotes on the second, each ended by a line feed.
    EXPECT_EQ(test::readFileText(metaPath()), "Tue, 02 Jan 2024 10:00:00 GMT\n\"5f-abc\"\n");
    EXPECT_FALSE(fs::exists(partPath()));  // it became the target
    // Readable by the elevated process, and by no other account changeable in place.
    EXPECT_EQ(test::fileMode(target()), 0644u);
    EXPECT_EQ(test::fileMode(metaPath()), 0644u);
}

TEST_F(DownloadTaskTest, ResponseWithoutValidatorsLeavesTwoEmptyLines) {
    server_.enqueue("/file.zip", ScriptedAnswer::ok("abc"));
    const auto task = run();
    ASSERT_EQ(task->state(), TaskState::Done);
    // A missing validator keeps its line, as the position tells which one it is. If the empty
    // first line were dropped, an ETag would be read back as a Last-Modified.
    EXPECT_EQ(test::readFileText(metaPath()), "\n\n");
}

TEST_F(DownloadTaskTest, MissingTargetFolderIsCreatedWithItsParents) {
    server_.enqueue("/file.zip", ScriptedAnswer::ok("abc"));
    const fs::path deep = folder_.path() / "a" / "b" / "c" / "file.zip";
    auto task = DownloadTask::create(&http_, utf8ToWide(server_.url("/file.zip")), deep);
    task->runToCompletion();
    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(test::readFileText(deep), "abc");
}

// Which validator an earlier run's ".meta" turns into, and what a 304 answer then does.
TEST_F(DownloadTaskTest, ConditionalFieldFollowsTheMetaFile) {
    // A nullopt in the last two fields means that the request must not carry that header at all.
    struct Case {
        const char* name;
        std::optional<std::string> meta;
        std::optional<std::string> ifNoneMatch;
        std::optional<std::string> ifModifiedSince;
    };
    const std::vector<Case> cases = {
        {"both lines: the ETag only", "Mon, 01 Jan 2024 00:00:00 GMT\n\"e1\"\n", "\"e1\"", std::nullopt},
        {"no ETag: Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT\n\n", std::nullopt,
         "Mon, 01 Jan 2024 00:00:00 GMT"},
        {"CR LF line ends", "Mon, 01 Jan 2024 00:00:00 GMT\r\nW/\"e2\"\r\n", "W/\"e2\"", std::nullopt},
        {"missing second line", "Mon, 01 Jan 2024 00:00:00 GMT", std::nullopt,
         "Mon, 01 Jan 2024 00:00:00 GMT"},
        {"ETag only", "\n\"e3\"\n", "\"e3\"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also needed to date the ".meta" back again: the 304 of the previous row marked it as
        // confirmed, and with that time the task would send no request.
        writeOldCopy("old bytes", c.meta);
        // The server keeps counting over all rows, so each row is measured from its own starting
        // count.
        const std::size_t before = server_.requestCount("/file.zip");
        server_.enqueue("/file.zip", ScriptedAnswer::withStatus(304));

        const auto task = run();

        ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
        const auto requests = server_.requests("/file.zip");
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().header("If-None-Match"), c.ifNoneMatch);
        EXPECT_EQ(requests.back().header("If-Modified-Since"), c.ifModifiedSince);
        // 304: the copy and the validators stay, the ".meta" is marked as confirmed in this run.
        EXPECT_EQ(test::readFileText(target()), "old bytes");
        EXPECT_EQ(test::readFileText(metaPath()), *c.meta);
        EXPECT_GT(modificationTime(metaPath()), programStartTime());
        // The ".part" is created before the request and a 304 brings no body, so an empty file
        // stays behind after this success. After a failure the empty file is removed instead.
        EXPECT_EQ(test::readFileText(partPath()), "");
    }
}

TEST_F(DownloadTaskTest, TargetConfirmedInThisRunCostsNoRequest) {
    writeOldCopy("old bytes", "\n\"e1\"\n");
    server_.enqueue("/file.zip", ScriptedAnswer::withStatus(304));
    // This first run moves the time of the ".meta" from 1000 s ago to the present, past the start
    // 100 s ago. The next call depends on that.
    ASSERT_EQ(run()->state(), TaskState::Done);
    ASSERT_EQ(server_.requestCount(), 1u);

    // The next download of the same target in this run is answered from the cache, without a request
    // and without touching the ".part" file.
    fs::remove(partPath());
    const auto again = run();
    EXPECT_EQ(again->state(), TaskState::Done);
    EXPECT_EQ(server_.requestCount(), 1u);
    EXPECT_FALSE(fs::exists(partPath()));
    // No request means no connection object either, so callers must check for null even when the
    // state is Done.
    EXPECT_EQ(again->connection(), nullptr);

    // A later run asks again.
    setProgramStartTime(now() + 10);
    server_.enqueue("/file.zip", ScriptedAnswer::withStatus(304));
    EXPECT_EQ(run()->state(), TaskState::Done);
    EXPECT_EQ(server_.requestCount(), 2u);
}

TEST_F(DownloadTaskTest, MetaFromTheSameSecondAsTheStartDoesNotCount) {
    writeOldCopy("old bytes", "\n\"e1\"\n");
    // The comparison must be strict. In whole seconds an equal time cannot tell a file written
    // just before the start from one written just after it, so the task asks the server.
    setModificationTime(metaPath(), programStartTime());
    server_.enqueue("/file.zip", ScriptedAnswer::withStatus(304));
    EXPECT_EQ(run()->state(), TaskState::Done);
    EXPECT_EQ(server_.requestCount(), 1u);
}

TEST_F(DownloadTaskTest, WithoutTargetTheMetaIsNotRead) {
    // Written directly and not with writeOldCopy(), which would create the target too. Sending
    // these validators could earn a 304 for a copy that does not exist.
    folder_.writeFile("cache/file.zip.meta", "Mon, 01 Jan 2024 00:00:00 GMT\n\"e1\"\n");
    setModificationTime(metaPath(), now() - 1000);
    server_.enqueue("/file.zip", ScriptedAnswer::ok("new").header("ETag", "\"e2\""));
    const auto task = run();
    ASSERT_EQ(task->state(), TaskState::Done);
    const auto request = server_.requests("/file.zip").at(0);
    EXPECT_FALSE(request.header("If-None-Match"));
    EXPECT_FALSE(request.header("If-Modified-Since"));
    EXPECT_EQ(test::readFileText(target()), "new");
    EXPECT_EQ(test::readFileText(metaPath()), "\n\"e2\"\n");
}

// The server answers 304 although the request had no validators. Taking that as success would
// confirm a copy nobody compared, or report Done with no file in place.
TEST_F(DownloadTaskTest, NotModifiedThatWasNotAskedForIsAFailure) {
    struct Case {
        const char* name;
        bool targetPresent;
    };
    for (const Case& c : {Case{"copy without validators", true}, Case{"no copy", false}}) {
        SCOPED_TRACE(c.name);
        // Removes what the previous row left, so that "no copy" really starts without a target.
        fs::remove_all(folder_.path() / "cache");
        if (c.targetPresent) {
            writeOldCopy("old bytes", std::nullopt);
        }
        server_.enqueue("/file.zip", ScriptedAnswer::withStatus(304));

        const auto task = run();

        EXPECT_EQ(task->state(), TaskState::Failed);
        // Ends the test before the index below could reach into an empty list.
        ASSERT_FALSE(task->error().entries.empty());
        EXPECT_EQ(task->error().entries[0].second, L"HTTP error code: 304");
        EXPECT_EQ(fs::exists(target()), c.targetPresent);
        EXPECT_FALSE(fs::exists(metaPath()));
    }
}

TEST_F(DownloadTaskTest, FailedDownloadLeavesTheOldCopyAndItsMeta) {
    writeOldCopy("old bytes", "\n\"e1\"\n");
    // Kept to show that a failure does not even touch the file. A newer time would make the next
    // download in this run accept the old copy without a request.
    const std::int64_t metaTime = modificationTime(metaPath());
    server_.enqueue("/file.zip", ScriptedAnswer::withStatus(404));

    const auto task = run();

    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(task->error().entries.at(0).second, L"HTTP error code: 404");
    EXPECT_EQ(test::readFileText(target()), "old bytes");
    EXPECT_EQ(test::readFileText(metaPath()), "\n\"e1\"\n");
    EXPECT_EQ(modificationTime(metaPath()), metaTime);
}

// The cache folder is shared: a download that fails before any body byte arrived takes its empty
// ".part" away, one that got some bytes keeps them, and a file another process put at the name in the
// meantime is left alone.
TEST_F(DownloadTaskTest, AFailedDownloadLeavesAPartFileOnlyWithTheBytesThatCame) {
    const std::string body = patternBody(5000);
    // answers are queued and used up in order, one for each request. In part, nullopt means that
    // nothing may be left at the name, while "" means that an empty file has to be there.
    struct Case {
        const char* name;
        std::vector<ScriptedAnswer> answers;
        bool replacedMeanwhile;
        std::optional<std::string> part;  // what stays at the ".part" name
    };
    // In the third row 1000 of 5000 bytes arrive before the connection closes. The task asks
    // again, gets the 404 and must keep those 1000 bytes.
    const Case cases[] = {
        {"not found", {ScriptedAnswer::withStatus(404)}, false, std::nullopt},
        {"not modified, unasked", {ScriptedAnswer::withStatus(304)}, false, std::nullopt},
        {"cut short, then not found",
         {ScriptedAnswer::ok(body).closeAfter(1000), ScriptedAnswer::withStatus(404)},
         false,
         body.substr(0, 1000)},
        {"not found, the name taken meanwhile", {ScriptedAnswer::withStatus(404)}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_.path() / "cache");
        server_.enqueue("/file.zip", c.answers);
        std::optional<test::LogLineHook> hook;
        if (c.replacedMeanwhile) {
            // Runs while the task logs the 404, before it tidies up. The new file is empty too, so
            // neither its name nor its size tells it from the task's own; the task has to notice
            // that it is a different file.
            hook.emplace([&](std::wstring_view line) {
                if (line.find(L"HTTP error code: 404") != std::wstring_view::npos) {
                    // Removing first matters: writing to the existing name would only truncate the
                    // task's own file instead of putting another one there.
                    fs::remove(partPath());
                    folder_.writeFile("cache/file.zip.part", "");
                }
            });
        }

        const auto task = run();

        EXPECT_EQ(task->state(), TaskState::Failed);
        // symlink_status looks at the name itself without following it, so even a dangling link
        // would count as something left behind.
        if (c.part)
            EXPECT_EQ(test::readFileText(partPath()), *c.part);
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(partPath())));
        EXPECT_FALSE(fs::exists(target()));
    }
}

TEST_F(DownloadTaskTest, BodyCutShortIsResumedIntoTheSamePartFile) {
    const std::string body = patternBody(300000);
    server_.enqueue("/file.zip", ScriptedAnswer::ok(body).closeAfter(120000));
    server_.enqueue("/file.zip", ScriptedAnswer::partial(body, 120000));
    const auto task = run();
    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    // 120000 bytes arrived, at offsets 0 to 119999, so the open-ended range starts at 120000 and
    // brings the remaining 180000.
    EXPECT_EQ(server_.requests("/file.zip").at(1).header("Range"), "bytes=120000-");
    EXPECT_EQ(test::readFileText(target()), body);
}

// The old copy is replaced by a rename; when that fails, the copy is still there for a stale-copy
// fallback, and the complete body waits in the ".part" file.
TEST_F(DownloadTaskTest, FailedReplacementKeepsTheOldCopy) {
    // A folder with a file inside at the target's name makes the last step fail, because a file
    // cannot be renamed over a folder. Everything before it, including the whole body, still
    // succeeds.
    folder_.writeFile("cache/file.zip/inner.txt", "still here");
    server_.enqueue("/file.zip", ScriptedAnswer::ok("new bytes"));

    test::LogCapture log;
    const auto task = run();

    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(task->error().entries.at(0).second, L"Unable to create: " + utf8ToWide(target().string()));
    EXPECT_EQ(test::readFileText(target() / "inner.txt"), "still here");
    EXPECT_EQ(test::readFileText(partPath()), "new bytes");
    // One failure gives one log line, although the same text is also returned in the task's error.
    EXPECT_EQ(log.countContaining(L"Unable to create: "), 1);
}

// A link or a second name planted at a companion's name never redirects a write.
TEST_F(DownloadTaskTest, PlantedCompanionsAreReplacedNotWrittenThrough) {
    // companion is the suffix added to the target's name. hardLink picks a second name for the
    // victim's own data, which a check for symbolic links alone would not notice.
    struct Case {
        const char* name;
        const char* companion;
        bool hardLink;
    };
    const std::vector<Case> cases = {
        {"symbolic link at .part", ".part", false},
        {"hard link at .part", ".part", true},
        {"symbolic link at .meta", ".meta", false},
        {"hard link at .meta", ".meta", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_.path() / "cache");
        // Written without a ".meta", so that name is free for the planted link.
        writeOldCopy("old bytes", std::nullopt);
        // The text has the two-line form of a ".meta". If the task read it through the link,
        // "planted" would show up as If-None-Match in the request.
        const fs::path victim = folder_.writeFile("victim.txt", "Last-Modified\n\"planted\"\n", 0644);
        // Through either kind of link the ".meta" shows the victim's time. Dated before the start,
        // it cannot pass as confirmed in this run, so a request is made and its headers can be
        // checked.
        setModificationTime(victim, now() - 1000);
        const fs::path planted = fs::path(target().string() + c.companion);
        if (c.hardLink) {
            fs::create_hard_link(victim, planted);
        } else {
            fs::create_symlink(victim, planted);
        }
        server_.enqueue("/file.zip", ScriptedAnswer::ok("new bytes").header("ETag", "\"new\""));

        const auto task = run();

        ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
        // A planted ".meta" is not taken as this copy's validators.
        EXPECT_FALSE(server_.requests("/file.zip").back().header("If-None-Match"));
        // Content and mode are both checked, since opening the link for writing would change the
        // one and a chmod through it the other.
        EXPECT_EQ(test::readFileText(victim), "Last-Modified\n\"planted\"\n");
        EXPECT_EQ(test::fileMode(victim), 0644u);
        EXPECT_EQ(test::readFileText(target()), "new bytes");
        EXPECT_EQ(test::readFileText(metaPath()), "\n\"new\"\n");
        EXPECT_FALSE(fs::is_symlink(metaPath()));
    }
}

// Another account puts a package and a ".meta" into the shared cache, dated in this run: trusted,
// they would be installed without a request. Only files of root or this user that nobody else can
// change are trusted; anything else is downloaded afresh.
TEST_F(DownloadTaskTest, CacheFilesOthersCouldHaveWrittenAreDownloadedAfresh) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    // Open to everyone, so that the other account can create its files and links in here.
    fs::permissions(folder_.makeFolder("cache"), fs::perms(0777));
    // Readable by its owner only. It serves as the link's destination, and the checks at the end
    // of each row show that neither its bytes nor its mode changed.
    const fs::path victim = folder_.writeFile("root-only.zip", "root's package", 0600);
    // Who made the files and how they can be changed. Their content has the same form in each
    // case, and their times are newer than the start, so only owner, mode and file type can make
    // the task ask the server.
    enum class Plant { Trusted, ByOtherAccount, WritableByOthers, LinkToRootFile, OtherAccountsMeta };
    struct Case {
        const char* name;
        Plant plant;
        bool requested;
    };
    const Case cases[] = {
        {"trusted", Plant::Trusted, false},
        {"package and meta of another account", Plant::ByOtherAccount, true},
        {"writable by others", Plant::WritableByOthers, true},
        {"link to a root-only file", Plant::LinkToRootFile, true},
        {"own package, another account's meta", Plant::OtherAccountsMeta, true},
    };
    // A standing answer and not a queued one: the trusted row makes no request, and an answer
    // queued for it would be left over for the next row.
    server_.setFallback("/file.zip", ScriptedAnswer::ok("served").header("ETag", "\"served\""));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(target());
        fs::remove(metaPath());
        // The ASSERT leaves only the lambda, so a failed script is reported but the row runs on.
        const auto asOther = [](const std::string& script) {
            const test::RunResult result = test::runAsUser({"sh", "-c", script});
            ASSERT_TRUE(result.exitedWith(0)) << result.output;
        };
        // Quoted for the shell. This works as long as the path itself holds no single quote.
        const std::string t = "'" + target().string() + "'";
        const std::string m = "'" + metaPath().string() + "'";
        switch (c.plant) {
            case Plant::Trusted:
                folder_.writeFile("cache/file.zip", "planted");
                folder_.writeFile("cache/file.zip.meta", "\n\"planted\"\n");
                break;
            case Plant::ByOtherAccount:
                asOther("printf planted > " + t + " && printf '\\n\"planted\"\\n' > " + m + " && chmod 644 " +
                        t + " " + m);
                break;
            case Plant::WritableByOthers:
                folder_.writeFile("cache/file.zip", "planted", 0666);
                folder_.writeFile("cache/file.zip.meta", "\n\"planted\"\n", 0666);
                break;
            // The link belongs to the other account, but the file behind it is this user's and
            // closed to others. A check that followed the link would accept it, so the link itself
            // has to be judged.
            case Plant::LinkToRootFile:
                asOther("ln -s '" + victim.string() + "' " + t + " && printf '\\n\"planted\"\\n' > " + m);
                break;
            // The package alone would pass. The ".meta" is what vouches for it and its time is
            // what saves the request, so an untrusted ".meta" is enough to download again.
            case Plant::OtherAccountsMeta:
                folder_.writeFile("cache/file.zip", "planted");
                asOther("printf '\\n\"planted\"\\n' > " + m);
                break;
        }
        const std::size_t before = server_.requestCount("/file.zip");

        const auto task = run();

        ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
        // An ASSERT, because back() further down needs at least one request in the list.
        ASSERT_EQ(server_.requestCount("/file.zip"), before + (c.requested ? 1 : 0));
        if (c.requested) {
            const auto request = server_.requests("/file.zip").back();
            EXPECT_FALSE(request.header("If-None-Match"));
            EXPECT_EQ(test::readFileText(target()), "served");
            EXPECT_FALSE(fs::is_symlink(target()));
            EXPECT_EQ(test::readFileText(metaPath()), "\n\"served\"\n");
        } else {
            EXPECT_EQ(test::readFileText(target()), "planted");
        }
        EXPECT_EQ(test::readFileText(victim), "root's package");
        EXPECT_EQ(test::fileMode(victim), 0600u);
    }
}

// A body that ends early must never become the cached package: not renamed, no ".meta", the old
// copy kept. Without a length or chunked coding a dropped connection cannot be told from the end.
TEST_F(DownloadTaskTest, BodyThatMayHaveEndedEarlyIsAFailedDownload) {
    const std::string body = patternBody(20000);
    // Sends 5000 of 20000 bytes and no Content-Length, so nothing in the answer says that 15000
    // are missing.
    ScriptedAnswer noLength = ScriptedAnswer::ok(body).closeAfter(5000);
    noLength.sendContentLength = false;
    ScriptedAnswer chunkedCut = ScriptedAnswer::ok(body).closeAfter(5000);
    chunkedCut.chunked = true;
    struct Case {
        const char* name;
        ScriptedAnswer answer;
    };
    const std::vector<Case> cases = {
        {"shorter than its Content-Length", ScriptedAnswer::ok(body).closeAfter(5000)},
        {"dropped without a length", noLength},
        {"chunked body cut off", chunkedCut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the same old copy for each row, with the ".meta" dated before the start so
        // that the task does ask the server.
        writeOldCopy("old bytes", "\n\"old\"\n");
        // A standing answer, so each further attempt by the task is cut in the same way, however
        // many it makes.
        server_.setFallback("/cut.zip", c.answer);

        const auto task = run("/cut.zip");

        EXPECT_EQ(task->state(), TaskState::Failed);
        EXPECT_FALSE(task->error().describe().empty());
        EXPECT_EQ(test::readFileText(target()), "old bytes");
        EXPECT_EQ(test::readFileText(metaPath()), "\n\"old\"\n");
    }

    // The same body delimited by chunked coding or a length arrives whole.
    ScriptedAnswer chunked = ScriptedAnswer::ok(body);
    chunked.chunked = true;
    for (const ScriptedAnswer& answer : {chunked, ScriptedAnswer::ok(body)}) {
        // The second pass needs this: the first one left a fresh ".meta", and with the target
        // still there the task would answer from the cache and fetch nothing. Without a target the
        // ".meta" is not read.
        fs::remove(target());
        server_.enqueue("/whole.zip", answer);
        const auto task = run("/whole.zip");
        ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
        // Compared inside EXPECT_TRUE so that a mismatch does not print 20000 bytes twice.
        EXPECT_TRUE(test::readFileText(target()) == body);
    }
}

// The ".part" is made before the request: a cancel before any body byte takes the empty file away
// again, one in the body keeps the bytes that came.
TEST_F(DownloadTaskTest, CancelAbortsADownloadWaitingOnAStalledServer) {
    ScriptedAnswer silent;
    silent.stallBeforeHead = true;
    const std::string body = patternBody(100000);
    // bytesBeforeStall is the count to wait for before cancelling, so that the cancel lands in the
    // intended phase.
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::int64_t bytesBeforeStall;
        std::optional<std::string> part;  // what stays at the ".part" name
    };
    const Case cases[] = {
        {"before the head", silent, 0, std::nullopt},
        {"in the body", ScriptedAnswer::ok(body).stallAfter(1000), 1000, body.substr(0, 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(target().parent_path());
        // Default limits: without the abort the stall would last the sixty-second low-speed limit.
        auto stalling = std::make_unique<test::ScriptedHttpServer>();
        // Each row has a server of its own, since it is destroyed in mid-row to release a download
        // that is still stalled.
        stalling->enqueue("/file.zip", c.answer);
        auto task = DownloadTask::create(&http_, utf8ToWide(stalling->url("/file.zip")), target());
        test::LogCapture log;
        // runToCompletion() blocks, so it needs its own thread while this one cancels. Up to the
        // join only EXPECT may be used: an ASSERT would return with the thread still joinable, and
        // its destructor would then end the whole program.
        std::thread runner([&] { task->runToCompletion(); });
        // Both conditions are needed. A zero byte count is also true before the request is out,
        // and a request alone does not show that the 1000 body bytes have arrived.
        EXPECT_TRUE(test::waitUntil(
            [&] { return stalling->requestCount() == 1 && task->receivedBytes() == c.bytesBeforeStall; }));
        EXPECT_TRUE(fs::exists(partPath()));

        const auto start = std::chrono::steady_clock::now();
        task->cancel();
        // A safety net far beyond a real cancel and far below the stall.
        const bool ended =
            test::waitUntil([&] { return isEndState(task->state()); }, std::chrono::seconds(20));
        // Only recorded in the test report, not checked. The pointer difference gives the row's
        // index, so the names are cancel_ms_case0 and cancel_ms_case1.
        RecordProperty("cancel_ms_case" + std::to_string(&c - cases),
                       static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start)
                                            .count()));
        // Read before the server is destroyed. The count of 1 checked below shows that a cancel is
        // not taken for a dropped connection that deserves another attempt.
        const std::size_t requests = stalling->requestCount();
        stalling.reset();  // ends a stall the cancel did not cut, so the runner can be joined
        runner.join();

        EXPECT_TRUE(ended);
        EXPECT_EQ(task->state(), TaskState::Cancelled);
        EXPECT_EQ(requests, 1u);
        EXPECT_FALSE(fs::exists(target()));
        EXPECT_FALSE(fs::exists(metaPath()));
        if (c.part)
            EXPECT_EQ(test::readFileText(partPath()), *c.part);
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(partPath())));
        // A cancel is the caller's wish and not a fault, so it must leave no warning in the log.
        EXPECT_EQ(log.warningTexts(), std::vector<std::wstring>{});
    }
}

TEST_F(DownloadTaskTest, ACancelAfterTheFileIsInPlaceKeepsTheDownloadDone) {
    server_.enqueue("/file.zip", ScriptedAnswer::ok("new bytes"));
    // Created here and not through run(), because the hook needs the task before it starts.
    auto task = DownloadTask::create(&http_, utf8ToWide(server_.url("/file.zip")), target());
    // The cancel comes after the rename, while the step is still returning.
    const test::LogLineHook hook([&](std::wstring_view line) {
        if (line.find(L"Download done") != std::wstring_view::npos) {
            task->cancel();
        }
    });
    task->runToCompletion();
    task->finished.emit(*task);

    // The request to cancel and the end state are separate: the flag stays set although the state
    // is Done. Reporting Cancelled would deny a file that is already in place.
    EXPECT_TRUE(task->isCancelled());
    EXPECT_EQ(task->state(), TaskState::Done);
    EXPECT_EQ(test::readFileText(target()), "new bytes");
}

// Another account swaps the shared cache folder for a link while the body arrives: the finished file
// takes its place in the folder the download opened, never in the link's target.
TEST_F(DownloadTaskTest, CacheFolderSwappedForALinkMidDownloadDoesNotRedirectTheFile) {
    const fs::path cache = folder_.path() / "cache";
    const fs::path moved = folder_.path() / "moved";
    const fs::path elsewhere = folder_.path() / "elsewhere";
    // The last argument of create() is either the folder above the cache or empty. Both ways of
    // reaching the cache folder must hold on to the folder they opened.
    for (const bool withTop : {false, true}) {
        SCOPED_TRACE(withTop ? "reached from a top" : "opened by its path");
        // After the first pass "cache" is a link. remove_all takes away the link itself and not
        // what it points to, which is why "elsewhere" is cleared by its own name.
        for (const fs::path& path : {cache, moved, elsewhere})
            fs::remove_all(path);
        folder_.makeFolder("cache");
        folder_.makeFolder("elsewhere");
        server_.enqueue("/file.zip", ScriptedAnswer::ok("new bytes").header("ETag", "\"new\""));
        auto task = DownloadTask::create(&http_, utf8ToWide(server_.url("/file.zip")), target(), {},
                                         withTop ? folder_.path() : fs::path());
        bool swapped = false;
        // swapped lets the exchange happen once only: on a second matching line "cache" would
        // already be the link, and renaming that would spoil the setup.
        const test::LogLineHook hook([&](std::wstring_view line) {
            // The answer has come, the ".part" is open, the body and the rename are still to come.
            if (!swapped && line.find(L"Response code: ") != std::wstring_view::npos) {
                swapped = true;
                fs::rename(cache, moved);
                fs::create_directory_symlink(elsewhere, cache);
            }
        });
        task->runToCompletion();

        ASSERT_TRUE(swapped);
        ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
        // The opened folder now goes by the name "moved". Package and ".meta" must both have
        // followed it there, since a ".meta" written by path would land in "elsewhere".
        EXPECT_EQ(test::readFileText(moved / "file.zip"), "new bytes");
        EXPECT_EQ(test::readFileText(moved / "file.zip.meta"), "\n\"new\"\n");
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

TEST_F(DownloadTaskTest, UnwritablePartFileFailsWithoutRequest) {
    // A folder in the way of the ".part" file cannot be replaced by a file.
    writeOldCopy("old bytes", std::nullopt);
    // The file inside keeps the folder from being removed like an empty one, so the name stays
    // blocked.
    folder_.writeFile("cache/file.zip.part/x", "");
    const auto task = run();
    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(task->error().entries.at(0).second,
              L"Unable to open file for writing: " + utf8ToWide(partPath().string()));
    // The ".part" is opened before the server is contacted, so a cache that cannot be written
    // costs no traffic.
    EXPECT_EQ(server_.requestCount(), 0u);
    EXPECT_EQ(test::readFileText(target()), "old bytes");
}

// The normal road against a real web server: its own validators, its 304 answers and byte ranges.
class DownloadTaskStaticServerTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { test::processSandboxRoot(); }

    void SetUp() override {
        QM_REQUIRE_STATIC_SERVER();
        // The server is held in an optional so that it starts here, after the requirement above,
        // and not already when the fixture is built.
        server_.emplace();
    }

    boost::shared_ptr<DownloadTask> download(const std::string& url) {
        auto task = DownloadTask::create(&http_, utf8ToWide(url), target());
        task->runToCompletion();
        return task;
    }

    // A new run of the program: everything in the cache is older than its start.
    static void startNewRun() { setProgramStartTime(now() + 1); }

    fs::path target() const { return folder_.path() / "cache" / "package.zip"; }

    std::optional<test::StaticHttpServer> server_;
    HTTPSystem http_{L"test"};
    test::TempFolder folder_;
};

TEST_F(DownloadTaskStaticServerTest, DownloadsThenConfirmsThenFetchesAChangedFile) {
    const std::string first = patternBody(200000, 1);
    const fs::path served = server_->writeFile("files/releases/package.zip", first);
    const std::string url = server_->url("/files/releases/package.zip");

    startNewRun();
    const auto initial = download(url);
    ASSERT_EQ(initial->state(), TaskState::Done) << initial->error().describe();
    EXPECT_EQ(initial->connection()->statusCode(), 200);
    EXPECT_EQ(test::readFileText(target()), first);
    const std::string meta = test::readFileText(fs::path(target().string() + ".meta"));
    // Compares the file with the headers this very answer carried, as the server makes up its own
    // validators and the test cannot know them beforehand.
    EXPECT_EQ(meta, wideToUtf8(initial->connection()->header(L"Last-Modified")) + "\n" +
                        wideToUtf8(initial->connection()->header(L"ETag")) + "\n");
    // The first quote must directly follow the first line feed. This also expects a strong ETag,
    // because a weak one would have W/ in front of the quote.
    EXPECT_EQ(meta.find('"'), meta.find('\n') + 1) << "the ETag keeps its quotes: " << meta;

    startNewRun();
    const auto confirmed = download(url);
    ASSERT_EQ(confirmed->state(), TaskState::Done) << confirmed->error().describe();
    EXPECT_EQ(confirmed->connection()->statusCode(), 304);
    EXPECT_EQ(test::readFileText(fs::path(target().string() + ".part")), "");  // no body came
    EXPECT_EQ(test::readFileText(target()), first);

    const std::string second = patternBody(150000, 2);
    server_->writeFile("files/releases/package.zip", second);
    setModificationTime(served, now() + 60);  // a new version, whatever the clock's resolution
    startNewRun();
    const auto changed = download(url);
    ASSERT_EQ(changed->state(), TaskState::Done) << changed->error().describe();
    EXPECT_EQ(changed->connection()->statusCode(), 200);
    EXPECT_EQ(test::readFileText(target()), second);
    // The validators must change along with the file. With the old ones kept, the next run would
    // ask about a version that is no longer in the cache.
    EXPECT_NE(test::readFileText(fs::path(target().string() + ".meta")), meta);
}

TEST_F(DownloadTaskStaticServerTest, DownloadCutInTheMiddleIsResumedWithRange) {
    const std::string body = patternBody(3 * 1024 * 1024, 3);
    server_->writeFile("big.bin", body);
    // Sits between the task and the server, so the server itself behaves normally and the break
    // looks like a lost connection. Only the next connection is cut, after 1 MiB of the 3 MiB
    // body's transfer.
    test::CuttingTcpProxy proxy(server_->port());
    proxy.cutNextAfter(1024 * 1024);

    startNewRun();
    const auto task = download(proxy.url("/big.bin"));

    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    // connection() shows the last exchange, so 206 means that the rest came as a partial answer
    // and not as a second full download.
    EXPECT_EQ(task->connection()->statusCode(), 206);
    EXPECT_TRUE(test::readFileText(target()) == body) << "the resumed file differs from the served one";
    const auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].find("Range:"), std::string::npos);
    EXPECT_NE(requests[1].find("Range: bytes="), std::string::npos) << requests[1];
    // The exact offset is left open. What counts is that it is not 0, as "bytes=0-" would fetch
    // everything again and still produce a correct file.
    EXPECT_EQ(requests[1].find("Range: bytes=0-"), std::string::npos) << requests[1];
}

}  // namespace
}  // namespace qm
