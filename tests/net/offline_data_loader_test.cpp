/*
 * Tests the loader that serves files from the cache folder alone, without any network. load()
 * hands out a future at once; running it checks the cached file, and the bytes are read later,
 * when data() is called. Problems found by the run end in the future's error, and problems found
 * by the later read are thrown. Much of the code plants files that must be refused, because of
 * their owner, mode, links or path, and compares the exact message.
 */
#include "net/offline_data_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <boost/filesystem/operations.hpp>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/offline_file_future.h"
#include "net/online_data_loader.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/ci_skip.h"
#include "tests/support/run_as_user.h"
#include "tests/support/run_until_finished.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

// Gives the text of the first entry, or an empty one when there is no error, so that a comparison
// fails normally instead of reading from an empty list.
std::wstring messageOf(const Error& error) {
    return error.entries.empty() ? std::wstring() : error.entries.front().second;
}

class OfflineDataLoaderTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { test::processSandboxRoot(); }

    // A fatal assertion in a helper returns from the helper only: the calling test goes on after a
    // failed wait and has to check the state itself.
    void waitFor(const std::vector<boost::shared_ptr<Task>>& futures) {
        ASSERT_TRUE(test::runUntilFinished(futures));
    }
    void waitFor(const boost::shared_ptr<FileFuture>& future) {
        ASSERT_TRUE(test::runUntilFinished({future}));
    }

    fs::path cache() const { return folder_.path() / "cache"; }

    // The order matters: loader_ is built from the path of folder_, and members are initialized in
    // the order of their declaration.
    test::TempFolder folder_;
    boost::shared_ptr<OfflineDataLoader> loader_ = createOfflineDataLoader(folder_.path() / "cache");
};

TEST_F(OfflineDataLoaderTest, ReadsFromTheCacheWhateverTheUrl) {
    folder_.writeFile("cache/files/a.zip", "payload bytes");
    // The last argument asks for a shared future. It is false in both calls, so each gets its own,
    // although the cache path is the same.
    const auto first = loader_->load(L"files/releases/a.zip", L"files/a.zip", false, false);
    const auto second = loader_->load(L"somewhere/else.zip", L"files/a.zip", true, false);
    EXPECT_NE(first, second);
    waitFor({first, second});
    for (const auto& future : {first, second}) {
        ASSERT_EQ(future->state(), TaskState::Done) << future->error().describe();
        EXPECT_EQ(future->downloadState(), TaskState::Done);
        EXPECT_TRUE(future->downloadError().empty());
        EXPECT_EQ(future->localPath(), cache() / "files/a.zip");
        EXPECT_EQ(future->size(), 13u);
        EXPECT_FLOAT_EQ(future->progress(), 1.0f);
        EXPECT_EQ(future->data(), "payload bytes");
    }
    // Offline there is nobody to send a plain request to, so the caller gets an empty result and
    // must test it before use.
    EXPECT_FALSE(loader_->request(L"data/x"));
}

TEST_F(OfflineDataLoaderTest, ProgressMovesFromZeroToOneWhenTheRunEnds) {
    // The empty file must reach 1.0 too, although a ratio of bytes done to size would be 0/0 for
    // it.
    for (const std::string content : {"", "x"}) {
        folder_.writeFile("cache/f", content);
        // The future is made and run directly, without a loader, so that its progress can be seen
        // before the run starts.
        const auto future = OfflineFileFuture::create(cache() / "f");
        EXPECT_FLOAT_EQ(future->progress(), 0.0f);
        future->runToCompletion();
        ASSERT_EQ(future->state(), TaskState::Done);
        EXPECT_FLOAT_EQ(future->progress(), 1.0f);
        EXPECT_EQ(future->data(), content);
    }
}

// A missing file (a damaged package the last run removed) is named as not in the cache; a folder in its
// place is named as that, with the system's error number, where a generic text once hid it.
TEST_F(OfflineDataLoaderTest, MissingFileIsNotInTheCacheAndAFolderIsNamedAsOne) {
    folder_.makeFolder("cache/folder.zip");
    const struct {
        std::wstring cachePath;
        std::wstring message;
        int number;
    } cases[] = {
        {L"missing.zip",
         L"The file '" + utf8ToWide((cache() / "missing.zip").string()) + L"' is not in the cache", ENOENT},
        {L"folder.zip",
         L"Error reading file '" + utf8ToWide((cache() / "folder.zip").string()) + L"': [21] Is a directory",
         EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cachePath);
        const auto future = loader_->load(L"", c.cachePath, true, false);
        waitFor(future);
        EXPECT_EQ(future->state(), TaskState::Failed);
        EXPECT_EQ(future->error().entries, (Error::Entries{{L"Message", c.message}}));
        EXPECT_EQ(future->error().errorNumber, c.number);
        // No download takes place offline, so this part counts as done even when the load as a
        // whole has failed.
        EXPECT_EQ(future->downloadState(), TaskState::Done);
        EXPECT_FLOAT_EQ(future->progress(), 0.0f);
    }
}

TEST_F(OfflineDataLoaderTest, UnreadableFileFailsWithTheSystemError) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    // Mode 0755 lets the other account look into the folder, so that error 13 comes from the
    // file's own mode, 0600. The load runs in a helper process under that account, because root is
    // not held back by permission bits.
    folder_.makeFolder("cache", 0755);
    const fs::path secret = folder_.writeFile("cache/secret.zip", "bytes", 0600);  // root's only
    const test::RunResult run = test::runHelperAsUser("offline_load", {cache().string(), "secret.zip"});
    ASSERT_TRUE(run.exitedWith(0)) << run.output;
    EXPECT_EQ(run.output,
              "state=3\nmessage=Error reading file '" + secret.string() + "': [13] Permission denied\n");
}

// Every account may write to the cache, and offline nothing is downloaded afresh: a file that another
// account could have put or changed is refused, with the file and the reason in the error.
TEST_F(OfflineDataLoaderTest, CacheFilesAnotherAccountCouldHavePutAreRefused) {
    // Giving a file to another account with chown needs root.
    QM_REQUIRE_ROOT("to plant a file owned by uid " << test::kUnprivilegedUid);
    const fs::path trusted = folder_.writeFile("trusted.zip", "root's bytes");
    const fs::path realFolder = folder_.makeFolder("real");
    folder_.writeFile("real/p.zip", "root's bytes");
    const std::wstring planted = utf8ToWide((cache() / "p.zip").string());
    struct Case {
        const char* name;
        std::wstring cachePath;
        std::function<void()> plant;
        std::wstring why;
    };
    // The modes differ from one row to the next to cover both write bits: 0602 sets only the one
    // for others, 0620 only the one for the group, and 0666 both. Either bit alone is enough for a
    // refusal.
    const Case cases[] = {
        {"owned by another account", L"p.zip",
         [&] {
             const fs::path file = folder_.writeFile("cache/p.zip", "planted");
             // Inside a lambda this returns from the lambda only, so after a failure the load
             // below still runs.
             ASSERT_EQ(::chown(file.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
         },
         L"'" + planted + L"' is not owned by root or the current user"},
        {"writable by group and others", L"p.zip", [&] { folder_.writeFile("cache/p.zip", "planted", 0666); },
         L"'" + planted + L"' is writable by group or others"},
        {"writable by others only", L"p.zip", [&] { folder_.writeFile("cache/p.zip", "planted", 0602); },
         L"'" + planted + L"' is writable by group or others"},
        {"writable by group only", L"p.zip", [&] { folder_.writeFile("cache/p.zip", "planted", 0620); },
         L"'" + planted + L"' is writable by group or others"},
        // Through its other name the file can be changed or renamed over after it was checked.
        {"a second name of a trusted file", L"p.zip",
         [&] { fs::create_hard_link(trusted, cache() / "p.zip"); },
         L"'" + planted + L"' has more than one name"},
        {"a link to a trusted file", L"p.zip", [&] { fs::create_symlink(trusted, cache() / "p.zip"); },
         L"'" + planted + L"': is a symbolic link"},
        {"a link on the way", L"sub/p.zip",
         [&] { fs::create_directory_symlink(realFolder, cache() / "sub"); },
         L"'" + utf8ToWide((cache() / "sub/p.zip").string()) + L"': '" +
             utf8ToWide((cache() / "sub").string()) + L"' is a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with an empty cache. Links are removed without following them, so the
        // files outside the cache survive, and the trusted file is back to a single name after the
        // hard link row.
        fs::remove_all(cache());
        // The mode is set in a separate step because the umask can take write bits away from a
        // folder when it is created.
        fs::permissions(folder_.makeFolder("cache"), fs::perms(0777));
        c.plant();

        const auto future = loader_->load(L"", c.cachePath, true, false);
        waitFor(future);

        EXPECT_EQ(future->state(), TaskState::Failed);
        EXPECT_EQ(messageOf(future->error()), L"The cached copy is not used: " + c.why);
        // After a failed run data() gives an empty text and openFile() no descriptor; neither
        // hands out the refused file.
        EXPECT_EQ(future->data(), "");
        EXPECT_FALSE(future->openFile().fd);
    }
}

// The bytes are read after the check, when somebody asks for them: a file put in the checked one's
// place meanwhile is refused too.
TEST_F(OfflineDataLoaderTest, BytesAreReadOnlyFromAFileThatMayBeTrusted) {
    folder_.writeFile("cache/index.json", "checked");
    const auto future = loader_->load(L"", L"index.json", true, false);
    waitFor(future);
    ASSERT_EQ(future->state(), TaskState::Done) << future->error().describe();
    const fs::path other = folder_.writeFile("other.json", "swapped", 0666);
    // The rename puts a different file under the checked name. It has the same owner as the first,
    // so its mode, 0666, is what gives it away.
    fs::rename(other, cache() / "index.json");

    // The run ended well and the future stays Done, so the late refusal can reach the caller only
    // as an exception.
    try {
        future->data();
        ADD_FAILURE() << "the swapped file was read";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "The cached copy is not used: '" +
                                             (cache() / "index.json").string() +
                                             "' is writable by group or others");
    }
    // Opening the file is a second way to its bytes and has to make the same check.
    EXPECT_FALSE(future->openFile().fd);
}

TEST_F(OfflineDataLoaderTest, ReusedFuturesLiveAsLongAsTheLoader) {
    folder_.writeFile("cache/p.zip", "p");
    auto first = loader_->load(L"", L"p.zip", false, true);
    waitFor(first);
    // The weak pointer does not keep the future alive, so if it is still valid after the reset,
    // the loader must hold a reference of its own. This also makes the comparison of addresses
    // below sound, as no new object can have taken the place of a living one.
    const boost::weak_ptr<FileFuture> kept = first;
    const FileFuture* address = first.get();
    first.reset();
    EXPECT_FALSE(kept.expired());
    EXPECT_EQ(loader_->load(L"", L"p.zip", false, true).get(), address);
    EXPECT_NE(loader_->load(L"", L"p.zip", false, false).get(), address);
}

TEST_F(OfflineDataLoaderTest, RefusesCachePathsThatLeaveTheCache) {
    // The file exists just outside the cache, so the load cannot fail merely because nothing is
    // there.
    folder_.writeFile("escape.zip", "outside");
    const auto future = loader_->load(L"", L"../escape.zip", false, true);
    waitFor(future);
    EXPECT_EQ(future->state(), TaskState::Failed);
    EXPECT_EQ(messageOf(future->error()), L"Invalid cache path '../escape.zip': it has a \"..\" component");
    EXPECT_EQ(future->data(), "");
}

// Both loaders keep the cache in the "cache" folder of the data folder.
TEST_F(OfflineDataLoaderTest, DefaultCacheIsInTheDataFolder) {
    // The folder text has to end with a slash, since the rest is appended without one; the next
    // check catches a doubled slash.
    const std::string expected = dataFolderText() + "cache/index.json";
    EXPECT_EQ(expected.find("//"), std::string::npos);
    const auto offline = createOfflineDataLoader();
    // The future is not run here: its local path is known as soon as load() returns.
    EXPECT_EQ(offline->load(L"files/releases/index.json", L"index.json", true, false)->localPath().string(),
              expected);
    EXPECT_EQ(createOnlineDataLoader()->cacheFolder(), offline->cacheFolder());
}

}  // namespace
}  // namespace qm
