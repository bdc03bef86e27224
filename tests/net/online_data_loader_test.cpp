/*
 * Tests the loader that downloads into the cache folder, against a scripted HTTP server and a
 * temporary folder. A load yields a future that keeps the result of the download apart from its
 * own, because a failed download can still end well with an older cached copy. The bytes are read
 * from the cached file at the first data() call. Other tests cover the sharing of futures, cache
 * paths and links that lead elsewhere, and the abort of transfers when the loader is destroyed.
 * Counts of requests show where the server must not be asked at all.
 */
#include "net/online_data_loader.h"

#include <utime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/http_system.h"
#include "net/online_file_future.h"
#include "net/program_start_time.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_as_user.h"
#include "tests/support/run_until_finished.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::ScriptedAnswer;

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// An error without entries gives an empty text, which is also what the tests expect after a load
// that succeeded.
std::wstring messageOf(const Error& error) {
    return error.entries.empty() ? std::wstring() : error.entries.front().second;
}

// Each test gets its own folder, server, HTTP system and loader, with the server's root as the
// base of the URLs.
class OnlineDataLoaderTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { test::processSandboxRoot(); }

    void SetUp() override {
        // The program counts as started 100 seconds ago. Anything the test downloads is newer than
        // that, while writeOldCopy() dates its copy 1000 seconds back, before the start.
        setProgramStartTime(now() - 100);
        loader_ = createOnlineDataLoader(cache(), utf8ToWide(server_.url("/")));
    }

    // The loader goes first, while the HTTP system and the server it works with still exist. A
    // test may have reset it already, which does no harm.
    void TearDown() override { loader_.reset(); }

    void waitFor(const std::vector<boost::shared_ptr<Task>>& futures) {
        ASSERT_TRUE(test::runUntilFinished(futures));
    }
    void waitFor(const boost::shared_ptr<FileFuture>& future) {
        ASSERT_TRUE(test::runUntilFinished({future}));
    }

    // A copy left in the cache by an earlier run.
    void writeOldCopy(const std::string& cachePath, std::string_view content) {
        folder_.writeFile("cache/" + cachePath, content);
        const fs::path meta = cache() / (cachePath + ".meta");
        folder_.writeFile("cache/" + cachePath + ".meta", "\n\"old\"\n");
        // The time is set after the writing, which would otherwise stamp the file with the
        // present. Only the .meta file is dated back; the copy itself keeps its new time.
        const utimbuf times{static_cast<time_t>(now() - 1000), static_cast<time_t>(now() - 1000)};
        ASSERT_EQ(::utime(meta.c_str(), &times), 0);
    }

    fs::path cache() const { return folder_.path() / "cache"; }

    test::TempFolder folder_;
    test::ScriptedHttpServer server_;
    // scope_ holds a pointer to http_, so http_ must be declared before it: members are destroyed
    // in reverse order, and the scope has to end first.
    HTTPSystem http_{L"test"};
    ContextScope scope_{&http_};
    boost::shared_ptr<OnlineDataLoader> loader_;
};

TEST_F(OnlineDataLoaderTest, DownloadsIntoTheCacheAndReadsOnDemand) {
    server_.enqueue("/files/releases/a.zip", ScriptedAnswer::ok("package bytes"));
    const auto future = loader_->load(L"files/releases/a.zip", L"a.zip", true, true);
    waitFor(future);

    ASSERT_EQ(future->state(), TaskState::Done) << future->error().describe();
    EXPECT_EQ(future->downloadState(), TaskState::Done);
    EXPECT_EQ(future->localPath(), cache() / "a.zip");
    // The size is known once the run has ended, before any bytes are asked for.
    EXPECT_EQ(future->size(), 13u);
    EXPECT_FLOAT_EQ(future->progress(), 1.0f);
    // The bytes are read when first asked for, so they are those of the file at that moment.
    folder_.writeFile("cache/a.zip", "changed since");
    EXPECT_EQ(future->data(), "changed since");
}

TEST_F(OnlineDataLoaderTest, CacheSubfoldersAndUnencodedUrlPaths) {
    server_.enqueue("/files/my%20package.zip", ScriptedAnswer::ok("x"));
    // The URL path is already encoded and must be sent as it stands: encoding it again would turn
    // %20 into %2520 and miss the count below. The folders sub/dir do not exist yet, so the load
    // has to create them.
    const auto future = loader_->load(L"files/my%20package.zip", L"sub/dir/p.zip", false, false);
    waitFor(future);
    ASSERT_EQ(future->state(), TaskState::Done) << future->error().describe();
    EXPECT_EQ(future->localPath().string(), cache().string() + "/sub/dir/p.zip");
    EXPECT_EQ(test::readFileText(cache() / "sub/dir/p.zip"), "x");
    EXPECT_EQ(server_.requestCount("/files/my%20package.zip"), 1u);
}

TEST_F(OnlineDataLoaderTest, ReuseSharesALiveFutureOnly) {
    server_.setFallback("/p.zip", ScriptedAnswer::ok("p"));
    test::LogCapture log;

    // The second load comes before the first has run, so a future is shared while its download is
    // still to be done.
    auto first = loader_->load(L"p.zip", L"p.zip", true, true);
    auto same = loader_->load(L"p.zip", L"p.zip", true, true);
    EXPECT_EQ(first, same);
    auto separate = loader_->load(L"p.zip", L"p.zip", true, false);
    EXPECT_NE(separate, first);
    waitFor({first, separate});
    // Three loads but two downloads: first and same are one future, and separate has its own.
    EXPECT_EQ(log.countContaining(L"Starting download"), 2);

    // Once nobody holds it, a reused load makes a new download and remembers the new future.
    const boost::weak_ptr<FileFuture> gone = first;
    // Both pointers have to go, as they hold the same future. That it then expires shows that this
    // loader, unlike the offline one, does not keep its futures alive.
    first.reset();
    same.reset();
    ASSERT_TRUE(gone.expired());
    auto next = loader_->load(L"p.zip", L"p.zip", true, true);
    // Were the expired entry not replaced, this load would start a download of its own, and the
    // count below would be 4 instead of 3.
    EXPECT_EQ(loader_->load(L"p.zip", L"p.zip", true, true), next);
    waitFor(next);
    EXPECT_EQ(next->state(), TaskState::Done);
    EXPECT_EQ(log.countContaining(L"Starting download"), 3);
}

// Download failed or not, stale copies allowed or not, a copy in the cache or not.
TEST_F(OnlineDataLoaderTest, StaleCopyFallback) {
    enum class Copy { None, File, Folder };
    struct Case {
        const char* name;
        int status;
        bool allowStaleCopy;
        Copy copy;
        TaskState state;
        std::wstring message;  // %p stands for the local path
        std::string data;
    };
    // The state is that of the whole load, not of the download: in the third row the download
    // fails with 404, yet the load is Done with the old bytes. A folder in the copy's place is
    // named as such, not reported as a missing copy.
    const std::vector<Case> cases = {
        {"fails, not allowed, copy", 404, false, Copy::File, TaskState::Failed,
         L"Download failed for file '%p'.", ""},
        {"fails, not allowed, none", 404, false, Copy::None, TaskState::Failed,
         L"Download failed for file '%p'.", ""},
        {"fails, allowed, copy", 404, true, Copy::File, TaskState::Done, L"", "old"},
        {"fails, allowed, none", 404, true, Copy::None, TaskState::Failed,
         L"Download failed for file '%p', and no local copy is available.", ""},
        {"fails, allowed, folder", 404, true, Copy::Folder, TaskState::Failed,
         L"Error reading file '%p': [21] Is a directory", ""},
        {"succeeds, not allowed, none", 200, false, Copy::None, TaskState::Done, L"", "new"},
        {"succeeds, allowed, copy", 200, true, Copy::File, TaskState::Done, L"", "new"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // A name of its own for each row, such as row2.zip, keeps the cached files and scripted
        // answers of one row out of the next.
        const std::string name = "row" + std::to_string(i) + ".zip";
        if (c.copy == Copy::File) {
            writeOldCopy(name, "old");
        } else if (c.copy == Copy::Folder) {
            folder_.makeFolder("cache/" + name);
        }
        server_.enqueue("/files/" + name, ScriptedAnswer::withStatus(c.status, c.status == 200 ? "new" : ""));

        const auto future =
            loader_->load(utf8ToWide("files/" + name), utf8ToWide(name), c.allowStaleCopy, false);
        waitFor(future);

        std::wstring message = c.message;
        // The local path is known only at run time, so it is put in here in place of the two
        // characters of the mark.
        if (const std::size_t at = message.find(L"%p"); at != std::wstring::npos) {
            message.replace(at, 2, utf8ToWide((cache() / name).string()));
        }
        EXPECT_EQ(future->state(), c.state) << future->error().describe();
        EXPECT_EQ(messageOf(future->error()), message);
        EXPECT_EQ(future->downloadState(), c.status == 200 ? TaskState::Done : TaskState::Failed);
        if (c.status != 200) {
            EXPECT_EQ(messageOf(future->downloadError()), L"HTTP error code: 404");
            // The folder row is left out because its error comes from reading the local path; in
            // the other failed rows the download's error must be attached as the cause.
            if (c.state == TaskState::Failed && c.copy != Copy::Folder) {
                ASSERT_TRUE(future->error().cause);
                EXPECT_EQ(messageOf(*future->error().cause), L"HTTP error code: 404");
            }
        }
        if (c.state == TaskState::Done) {
            EXPECT_EQ(future->data(), c.data);
        }
    }
}

// When the download fails, a copy that another account put into the shared cache is not installed
// in its place.
TEST_F(OnlineDataLoaderTest, StaleCopyOthersCouldHaveWrittenIsNotUsed) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    // With mode 0777 the other account can create a file in the cache, which the test relies on
    // for the planting.
    fs::permissions(folder_.makeFolder("cache"), fs::perms(0777));
    const fs::path planted = cache() / "planted.zip";
    const test::RunResult result =
        test::runAsUser({"sh", "-c", "printf planted > \"$1\"", "sh", planted.string()});
    ASSERT_TRUE(result.exitedWith(0)) << result.output;
    server_.enqueue("/files/planted.zip", ScriptedAnswer::withStatus(404));

    const auto future = loader_->load(L"files/planted.zip", L"planted.zip", true, false);
    waitFor(future);

    EXPECT_EQ(future->state(), TaskState::Failed);
    // The message has to tell this case from a missing copy: a copy exists, and the text says why
    // it was passed over.
    EXPECT_EQ(messageOf(future->error()), L"Download failed for file '" + utf8ToWide(planted.string()) +
                                              L"', and the local copy is not used: '" +
                                              utf8ToWide(planted.string()) +
                                              L"' is not owned by root or the current user");
    EXPECT_TRUE(future->data().empty());
}

// Another account replaces the cache folder, or a folder in it, by a link to a folder of the user's
// (root's): nothing is written, renamed, removed or read there, and the server is not even asked.
TEST_F(OnlineDataLoaderTest, ACacheFolderReplacedByALinkSteersNothing) {
    struct Case {
        const char* name;
        std::string linkName;  // below the data folder
        std::wstring cachePath;
    };
    const Case cases[] = {
        {"the cache folder", "cache", L"index.json"},
        {"a folder in the cache", "cache/sub", L"sub/index.json"},
    };
    const fs::path victim = folder_.path() / "victim";
    server_.setFallback("/files/releases/index.json", ScriptedAnswer::ok("{\"new\":1}"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On the second pass the cache is a link left by the first. Removing it takes away the
        // link alone, and the folder it leads to is removed by the next line.
        fs::remove_all(cache());
        fs::remove_all(victim);
        folder_.writeFile("victim/index.json", "{\"victim\":1}", 0644);
        folder_.writeFile("victim/index.json.part", "partial", 0644);
        // Creating the whole path and then removing its last folder leaves just the parents, so
        // the link can take the free place. For "cache/sub" the cache itself stays a real folder.
        fs::create_directories(folder_.path() / c.linkName);
        fs::remove(folder_.path() / c.linkName);
        fs::create_directory_symlink(victim, folder_.path() / c.linkName);
        // A stale copy must not open a way around the refusal, so the result has to be the same
        // with and without the permission to use one.
        for (const bool allowStaleCopy : {false, true}) {
            const auto future = loader_->load(L"files/releases/index.json", c.cachePath, allowStaleCopy, false);
            waitFor(future);

            EXPECT_EQ(future->state(), TaskState::Failed);
            EXPECT_EQ(future->downloadState(), TaskState::Failed);
            EXPECT_NE(future->error().describe().find(L"is a symbolic link"), std::wstring::npos)
                << future->error().describe();
            EXPECT_TRUE(future->data().empty());
        }
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(victim))
            names.push_back(entry.path().filename().string());
        // The order of a directory listing is not defined, so the names are sorted before they are
        // compared. The list catches files that were added, renamed or removed, and the two texts
        // below catch changed contents.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"index.json", "index.json.part"}));
        EXPECT_EQ(test::readFileText(victim / "index.json"), "{\"victim\":1}");
        EXPECT_EQ(test::readFileText(victim / "index.json.part"), "partial");
    }
    // Covers all four loads, two for each kind of link.
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(OnlineDataLoaderTest, ConfirmedOrFreshCopyEndsWithTheCachedBytes) {
    writeOldCopy("index.json", "{\"cached\":1}");
    // The answer 304 carries no content, so the bytes expected below can only be those of the
    // cached copy.
    server_.enqueue("/files/releases/index.json", ScriptedAnswer::withStatus(304));

    const auto confirmed = loader_->load(L"files/releases/index.json", L"index.json", true, false);
    waitFor(confirmed);
    ASSERT_EQ(confirmed->state(), TaskState::Done) << confirmed->error().describe();
    EXPECT_EQ(confirmed->downloadState(), TaskState::Done);
    EXPECT_EQ(confirmed->data(), "{\"cached\":1}");

    // Confirmed in this run: the next load makes no request.
    const auto fresh = loader_->load(L"files/releases/index.json", L"index.json", true, false);
    waitFor(fresh);
    ASSERT_EQ(fresh->state(), TaskState::Done);
    EXPECT_EQ(fresh->downloadState(), TaskState::Done);
    EXPECT_EQ(fresh->data(), "{\"cached\":1}");
    EXPECT_EQ(server_.requestCount(), 1u);
}

TEST_F(OnlineDataLoaderTest, CachePathsThatLeaveTheCacheAreRefused) {
    server_.setFallback("/x.zip", ScriptedAnswer::ok("x"));
    // One path climbs out of the cache with "..", the other is absolute. Both are tried with and
    // without reuse, as a shared future must not skip the check.
    for (const std::wstring cachePath : {L"../escape.zip", L"/tmp/escape.zip"}) {
        for (const bool reuse : {false, true}) {
            const auto future = loader_->load(L"x.zip", cachePath, true, reuse);
            waitFor(future);
            EXPECT_EQ(future->state(), TaskState::Failed);
            const std::wstring message = messageOf(future->error());
            // A position of 0 means that the message starts with this text. The reason after the
            // colon is left open, since the two paths break different rules.
            EXPECT_EQ(message.find(L"Invalid cache path '" + cachePath + L"': "), 0u) << message;
            EXPECT_EQ(future->downloadState(), TaskState::Failed);
            EXPECT_EQ(messageOf(future->downloadError()), message);
        }
    }
    EXPECT_EQ(server_.requestCount(), 0u);
    // This is where "../escape.zip" would have ended up, seen from the cache folder.
    EXPECT_FALSE(fs::exists(folder_.path() / "escape.zip"));
}

TEST_F(OnlineDataLoaderTest, ReadFailureOnFirstAskThrows) {
    server_.enqueue("/a.zip", ScriptedAnswer::ok("bytes"));
    const auto future = loader_->load(L"a.zip", L"a.zip", false, false);
    waitFor(future);
    ASSERT_EQ(future->state(), TaskState::Done);

    fs::remove(cache() / "a.zip");
    // A folder in the file's place makes the read fail, even for root, whom permission bits would
    // not stop.
    fs::create_directory(cache() / "a.zip");
    try {
        (void)future->data();
        FAIL() << "data() did not throw";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Error reading file '" + (cache() / "a.zip").string() + "': [21] Is a directory");
    }
    // A later call tries again.
    fs::remove(cache() / "a.zip");
    folder_.writeFile("cache/a.zip", "back");
    EXPECT_EQ(future->data(), "back");
}

TEST_F(OnlineDataLoaderTest, PlainRequestGoesBelowTheServerUrl) {
    server_.enqueue("/data/x", ScriptedAnswer::ok("answer"));
    // The path has no leading slash, because the server URL given in SetUp() ends with one;
    // together they make /data/x.
    const auto task = loader_->request(L"data/x");
    ASSERT_TRUE(test::runUntilFinished({task}));
    EXPECT_EQ(task->state(), TaskState::Done);
    EXPECT_EQ(task->response(), "answer");
}

TEST_F(OnlineDataLoaderTest, DestroyingTheLoaderAbortsTransfersWaitingOnAStalledServer) {
    // Were the transfers not aborted, this low-speed limit would still end them (after six attempts
    // for the request) rather than hang the test.
    HTTPLimits limits;
    limits.lowSpeedTime = std::chrono::seconds(5);
    // This system lives only as long as the test body, so the loader has to be reset in the body
    // as well and not left to TearDown().
    HTTPSystem http(L"test", limits);
    ContextScope scope(&http);
    // The two transfers hang at different points: this one after 1000 of its 100000 bytes, the
    // request below before any part of the answer has come.
    server_.enqueue("/files/big.zip", ScriptedAnswer::ok(std::string(100000, 'z')).stallAfter(1000));
    ScriptedAnswer silent;
    silent.stallBeforeHead = true;
    server_.setFallback("/data/x", silent);
    test::LogCapture log;

    const auto future = loader_->load(L"files/big.zip", L"big.zip", false, false);
    const auto request = loader_->request(L"data/x");
    // The download and the request are held here on their own, so that their states can still be
    // read when the loader is gone.
    const auto download = boost::dynamic_pointer_cast<OnlineFileFuture>(future)->download();
    // Both transfers must really be hanging before the loader goes: both requests have arrived and
    // the first 1000 bytes are in. An earlier reset could cancel them before they had started.
    ASSERT_TRUE(
        test::waitUntil([&] { return server_.requestCount() == 2 && download->receivedBytes() == 1000; }));

    const auto start = std::chrono::steady_clock::now();
    loader_.reset();
    // The time is only recorded and not compared with a limit, so a slow machine cannot fail the
    // test.
    RecordProperty("destroy_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      std::chrono::steady_clock::now() - start)
                                                      .count()));

    // There is no wait before these checks: both states must be final by the time the loader's
    // destructor returns.
    EXPECT_EQ(download->state(), TaskState::Cancelled);
    EXPECT_EQ(request->state(), TaskState::Cancelled);
    EXPECT_EQ(server_.requestCount(), 2u);  // no attempt after the abort
    // The 1000 bytes received so far must not appear under the final name, where a later load
    // could take them for a complete file.
    EXPECT_FALSE(fs::exists(cache() / "big.zip"));
    // An abort that was asked for is no reason for a warning. The streamed text is evaluated only
    // when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(log.warningTexts().empty()) << wideToUtf8(log.warningTexts().front());
}

}  // namespace
}  // namespace qm
