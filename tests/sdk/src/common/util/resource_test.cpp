/*
 * Checks the loading of resource files by name from one resource folder. Resource::load keeps what
 * it read in a cache until freeResources, so later changes on disk stay unseen, while
 * Resource::read and Resource::exists go to the disk and leave the cache alone. The tests show the
 * difference by rewriting a file between two calls.
 */
#include "sdk/src/common/util/resource.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "platform/linux/posix/process_identity.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {
namespace fs = boost::filesystem;

// Points the loader at a temporary folder for each test and empties the cache afterwards. The
// cache goes by name, so without that an entry such as "fonts/Sans.ttf" from one test would answer
// in the next.
class ResourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::processSandboxRoot();
        initResourceFolder(resources.path());
    }
    void TearDown() override { freeResources(); }
    test::TempFolder resources;
};

TEST_F(ResourceTest, SameNameGivesTheSameObjectReadOnce) {
    resources.writeFile("fonts/Sans.ttf", "font bytes");
    const Resource* first = Resource::load(L"fonts/Sans.ttf");
    // Rewritten between the loads, so old content in the second result can only come from the
    // cache.
    resources.writeFile("fonts/Sans.ttf", "changed");
    const Resource* second = Resource::load(L"fonts/Sans.ttf");
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->data, "font bytes");
    EXPECT_EQ(second->name, L"fonts/Sans.ttf");

    // After the cache is freed the file is read again.
    freeResources();
    EXPECT_EQ(Resource::load(L"fonts/Sans.ttf")->data, "changed");
}

TEST_F(ResourceTest, ReadGivesTheFileAsItIsNowAndLeavesTheCacheAlone) {
    resources.writeFile("fonts/Sans.ttf", "font bytes");
    EXPECT_EQ(Resource::read(L"fonts/Sans.ttf"), "font bytes");
    resources.writeFile("fonts/Sans.ttf", "changed");
    EXPECT_EQ(Resource::read(L"fonts/Sans.ttf"), "changed");
    // Nothing was cached: the first load reads the file as it is now.
    EXPECT_EQ(Resource::load(L"fonts/Sans.ttf")->data, "changed");
    resources.writeFile("fonts/Sans.ttf", "again");
    // The two now disagree: read follows the disk, and load keeps the entry made one step earlier.
    EXPECT_EQ(Resource::read(L"fonts/Sans.ttf"), "again");
    EXPECT_EQ(Resource::load(L"fonts/Sans.ttf")->data, "changed");

    resources.makeFolder("icons");
    // A folder and a missing file both read as empty, so a caller cannot tell them from an empty
    // file.
    EXPECT_EQ(Resource::read(L"icons"), "");
    EXPECT_EQ(Resource::read(L"missing.txt"), "");
}

TEST_F(ResourceTest, MissingFileGivesEmptyDataUntilTheCacheIsFreed) {
    test::LogCapture log;
    // A missing file gives an object with empty data, never null. That result is cached too, so
    // the file written below stays invisible.
    const Resource* missing = Resource::load(L"EULA.txt");
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->data.empty());
    resources.writeFile("EULA.txt", "terms");
    EXPECT_TRUE(Resource::load(L"EULA.txt")->data.empty());
    resources.makeFolder("icons");
    EXPECT_TRUE(Resource::load(L"icons")->data.empty());
    // Neither a missing file nor a folder is logged; the warning is kept for files that exist but
    // are empty.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ResourceTest, NamesDifferingInCaseAreDifferentEntries) {
    resources.writeFile("a.txt", "lower");
    resources.writeFile("A.txt", "upper");
    EXPECT_EQ(Resource::load(L"a.txt")->data, "lower");
    EXPECT_EQ(Resource::load(L"A.txt")->data, "upper");
    // This needs a case-sensitive file system, because otherwise the second write would replace
    // the first file.
    EXPECT_NE(Resource::load(L"a.txt"), Resource::load(L"A.txt"));
}

TEST_F(ResourceTest, EmptyFileLogsAWarning) {
    resources.writeFile("empty.png", "");
    test::LogCapture log;
    EXPECT_TRUE(Resource::load(L"empty.png")->data.empty());
    EXPECT_EQ(log.texts(), std::vector<std::wstring>{L"Trying to load zero size resource: 'empty.png'"});
}

TEST_F(ResourceTest, ExistsOnlyForRegularFilesAndCachesNothing) {
    resources.writeFile("icon.vec", "v");
    resources.makeFolder("fonts");
    EXPECT_TRUE(Resource::exists(L"icon.vec"));
    EXPECT_FALSE(Resource::exists(L"fonts"));
    EXPECT_FALSE(Resource::exists(L"nothing"));
    // Had exists cached the file, the load below would still give "v".
    resources.writeFile("icon.vec", "second");
    EXPECT_EQ(Resource::load(L"icon.vec")->data, "second");
}

TEST(ResourceFolder, DefaultsToTheResourcesBesideTheExecutablesFolder) {
    // Called without a folder, it falls back to the default: for an executable /opt/app/bin/x that
    // is /opt/app/Resources.
    initResourceFolder();
    EXPECT_EQ(resourceFolder(), fs::path(currentExecutablePath()).parent_path().parent_path() / "Resources");
}

}  // namespace
}  // namespace qm
