#include "net/offline_data_loader.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <string>
#include <vector>

#include "net/offline_file_future.h"
#include "net/online_data_loader.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/run_as_user.h"
#include "tests/support/run_until_finished.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

std::wstring messageOf(const Error& error) {
    return error.entries.empty() ? std::wstring() : error.entries.front().second;
}

class OfflineDataLoaderTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { test::processSandboxRoot(); }

    void waitFor(const std::vector<boost::shared_ptr<Task>>& futures) {
        ASSERT_TRUE(test::runUntilFinished(futures));
    }
    void waitFor(const boost::shared_ptr<FileFuture>& future) {
        ASSERT_TRUE(test::runUntilFinished({future}));
    }

    fs::path cache() const { return folder_.path() / "cache"; }

    test::TempFolder folder_;
    boost::shared_ptr<OfflineDataLoader> loader_ = createOfflineDataLoader(folder_.path() / "cache");
};

TEST_F(OfflineDataLoaderTest, ReadsFromTheCacheWhateverTheUrl) {
    folder_.writeFile("cache/files/a.zip", "payload bytes");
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
    EXPECT_FALSE(loader_->request(L"data/x"));
}

TEST_F(OfflineDataLoaderTest, ProgressMovesFromZeroToOneWhenTheRunEnds) {
    for (const std::string content : {"", "x"}) {
        folder_.writeFile("cache/f", content);
        const auto future = OfflineFileFuture::create(cache() / "f");
        EXPECT_FLOAT_EQ(future->progress(), 0.0f);
        future->runToCompletion();
        ASSERT_EQ(future->state(), TaskState::Done);
        EXPECT_FLOAT_EQ(future->progress(), 1.0f);
        EXPECT_EQ(future->data(), content);
    }
}

TEST_F(OfflineDataLoaderTest, MissingFileOrFolderFailsAsUnexpected) {
    folder_.makeFolder("cache/folder.zip");
    for (const std::wstring cachePath : {L"missing.zip", L"folder.zip"}) {
        const auto future = loader_->load(L"", cachePath, true, false);
        waitFor(future);
        EXPECT_EQ(future->state(), TaskState::Failed);
        EXPECT_EQ(messageOf(future->error()), L"Unexpected error.");
        ASSERT_EQ(future->error().entries.size(), 2u);
        EXPECT_EQ(future->error().entries[1].first, L"Error");
        EXPECT_NE(future->error().entries[1].second.find(cachePath), std::wstring::npos);
        EXPECT_EQ(future->downloadState(), TaskState::Done);
        EXPECT_FLOAT_EQ(future->progress(), 0.0f);
    }
}

TEST_F(OfflineDataLoaderTest, UnreadableFileFailsWithTheSystemError) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    folder_.makeFolder("cache", 0755);
    const fs::path secret = folder_.writeFile("cache/secret.zip", "bytes", 0600);  // root's only
    const test::RunResult run = test::runHelperAsUser("offline_load", {cache().string(), "secret.zip"});
    ASSERT_TRUE(run.exitedWith(0)) << run.output;
    EXPECT_EQ(run.output,
              "state=3\nmessage=Error reading file '" + secret.string() + "': [13] Permission denied\n");
}

TEST_F(OfflineDataLoaderTest, ReusedFuturesLiveAsLongAsTheLoader) {
    folder_.writeFile("cache/p.zip", "p");
    auto first = loader_->load(L"", L"p.zip", false, true);
    waitFor(first);
    const boost::weak_ptr<FileFuture> kept = first;
    const FileFuture* address = first.get();
    first.reset();
    EXPECT_FALSE(kept.expired());
    EXPECT_EQ(loader_->load(L"", L"p.zip", false, true).get(), address);
    EXPECT_NE(loader_->load(L"", L"p.zip", false, false).get(), address);
}

TEST_F(OfflineDataLoaderTest, RefusesCachePathsThatLeaveTheCache) {
    folder_.writeFile("escape.zip", "outside");
    const auto future = loader_->load(L"", L"../escape.zip", false, true);
    waitFor(future);
    EXPECT_EQ(future->state(), TaskState::Failed);
    EXPECT_EQ(messageOf(future->error()), L"Invalid cache path '../escape.zip': it has a \"..\" component");
    EXPECT_EQ(future->data(), "");
}

// Both loaders keep the cache in the "cache" folder of the data folder.
TEST_F(OfflineDataLoaderTest, DefaultCacheIsInTheDataFolder) {
    const std::string expected = dataFolderText() + "cache/index.json";
    EXPECT_EQ(expected.find("//"), std::string::npos);
    const auto offline = createOfflineDataLoader();
    EXPECT_EQ(offline->load(L"files/releases/index.json", L"index.json", true, false)->localPath().string(),
              expected);
    EXPECT_EQ(createOnlineDataLoader()->cacheFolder(), offline->cacheFolder());
}

}  // namespace
}  // namespace qm
