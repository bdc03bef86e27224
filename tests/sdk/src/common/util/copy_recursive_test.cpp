#include "sdk/src/common/util/copy_recursive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <string>

#include "tests/support/temp_folder.h"

namespace qm {
namespace {
namespace fs = boost::filesystem;
using test::fileMode;
using test::readFileText;

class CopyRecursiveTest : public ::testing::Test {
  protected:
    test::TempFolder folder;
    fs::path from() const { return folder.path() / "from"; }
    fs::path to() const { return folder.path() / "to"; }
};

TEST_F(CopyRecursiveTest, CopiesATreeWithContentsModesAndLinksAsLinks) {
    folder.writeFile("from/top.txt", "top", 0640);
    folder.writeFile("from/bin/tool", "#!/bin/sh\n", 04755);
    folder.writeFile("from/a/b/c/deep.txt", std::string(300'000, 'z'), 0600);
    folder.makeFolder("from/empty", 0750);
    fs::create_symlink("../top.txt", from() / "a/rel-link");
    test::TempFolder outside;
    outside.writeFile("secret", "s", 0600);
    fs::create_symlink(outside.path(), from() / "folder-link");

    boost::system::error_code error;
    copyRecursive(from(), to(), error, false);
    ASSERT_FALSE(error) << error.message();

    EXPECT_EQ(readFileText(to() / "top.txt"), "top");
    EXPECT_EQ(fileMode(to() / "top.txt"), 0640u);
    EXPECT_EQ(fileMode(to() / "bin/tool"), 0755u);  // no set-id bit is ever created
    EXPECT_EQ(readFileText(to() / "a/b/c/deep.txt"), std::string(300'000, 'z'));
    EXPECT_EQ(fileMode(to() / "empty"), 0750u);
    EXPECT_TRUE(fs::is_symlink(to() / "a/rel-link"));
    EXPECT_EQ(fs::read_symlink(to() / "a/rel-link"), fs::path("../top.txt"));
    EXPECT_TRUE(fs::is_symlink(to() / "folder-link"));
    EXPECT_EQ(fs::read_symlink(to() / "folder-link"), outside.path());
}

TEST_F(CopyRecursiveTest, ExistingTargetFileFailsWithoutSkippingAndIsKeptWithIt) {
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        test::TempFolder f;
        f.writeFile("from/same.txt", "new", 0644);
        f.writeFile("from/sub/other.txt", "other", 0644);
        f.writeFile("from/z-last.txt", "last", 0644);
        f.writeFile("to/same.txt", "old", 0644);
        boost::system::error_code error;
        copyRecursive(f.path() / "from", f.path() / "to", error, skip);
        EXPECT_EQ(readFileText(f.path() / "to/same.txt"), "old");
        if (skip) {
            EXPECT_FALSE(error) << error.message();
            EXPECT_EQ(readFileText(f.path() / "to/sub/other.txt"), "other");
            EXPECT_EQ(readFileText(f.path() / "to/z-last.txt"), "last");
        } else {
            EXPECT_EQ(error.value(), EEXIST);
        }
    }
}

TEST_F(CopyRecursiveTest, PlantedTargetLinksAreNeverWrittenThrough) {
    test::TempFolder outside;
    const fs::path victimFile = outside.writeFile("victim.txt", "keep", 0600);
    const fs::path victimFolder = outside.makeFolder("victims", 0755);
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        test::TempFolder f;
        f.writeFile("from/file.txt", "evil", 0644);
        f.writeFile("from/sub/payload", "evil", 0644);
        f.makeFolder("to");
        fs::create_symlink(victimFile, f.path() / "to/file.txt");
        fs::create_symlink(victimFolder, f.path() / "to/sub");
        boost::system::error_code error;
        copyRecursive(f.path() / "from", f.path() / "to", error, skip);
        EXPECT_TRUE(error);  // a linked folder is never merged into
        EXPECT_EQ(readFileText(victimFile), "keep");
        EXPECT_TRUE(fs::is_empty(victimFolder));
    }
}

TEST_F(CopyRecursiveTest, FileOntoAnExistingFolderGoesInside) {
    folder.writeFile("from", "data", 0644);
    folder.makeFolder("to");
    boost::system::error_code error;
    copyRecursive(from(), to(), error, false);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(readFileText(to() / "from"), "data");

    copyRecursive(from(), folder.path() / "renamed", error, false);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(readFileText(folder.path() / "renamed"), "data");
}

TEST_F(CopyRecursiveTest, MissingSourceIsReported) {
    boost::system::error_code error;
    copyRecursive(from(), to(), error, true);
    EXPECT_EQ(error.value(), ENOENT);
    EXPECT_FALSE(fs::exists(to()));
}

}  // namespace
}  // namespace qm
