/*
 * Checks the value that tells one file system object from another found at the same path. Each
 * test works in its own temporary folder, takes identities by path, changes what lies there or
 * looks at a neighbour, and compares the results. A path with nothing at it gives an empty result,
 * so presence is asserted before a field is read.
 */
#include "platform/linux/file_identity.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <set>

#include <boost/filesystem/operations.hpp>

#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

TEST(FileIdentityTest, TellsAReplacedFileFromTheOneBefore) {
    const test::TempFolder folder;
    const fs::path path = folder.path() / "fifo";
    EXPECT_FALSE(fileIdentity(path));

    folder.writeFile("fifo", "first");
    const auto first = fileIdentity(path);
    ASSERT_TRUE(first);
    // Two looks at an untouched file must agree, or the inequality further down would prove
    // nothing.
    EXPECT_EQ(fileIdentity(path), first);

    // Kept under another name: the new file cannot reuse its inode.
    fs::rename(path, folder.path() / "kept");
    folder.writeFile("fifo", "second");
    const auto second = fileIdentity(path);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // A rename changes the status change time, not the object.
    EXPECT_EQ(fileIdentity(folder.path() / "kept")->inode, first->inode);
}

TEST(FileIdentityTest, AFileMadeAgainDiffersEvenWhereItsInodeNumberIsReused) {
    const test::TempFolder folder;
    const fs::path path = folder.path() / "fifo";
    std::set<std::uint64_t> inodes;
    // The file system hands a freed inode number out again at once; a few rounds show it.
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        const auto before = fileIdentity(path);
        ASSERT_TRUE(before);
        inodes.insert(before->inode);
        fs::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        const auto after = fileIdentity(path);
        ASSERT_TRUE(after);
        inodes.insert(after->inode);
        // The inode number may be the same here, so another part of the identity has to differ.
        EXPECT_NE(after, before);
        fs::remove(path);
    }
    // Recorded, not asserted, since reuse is up to the file system: 40 would mean no number ever
    // came back.
    RecordProperty("distinct inode numbers in 40 fifos", static_cast<int>(inodes.size()));
}

TEST(FileIdentityTest, ALinkIsItselfNotItsTarget) {
    const test::TempFolder folder;
    folder.writeFile("target", "x");
    fs::create_symlink(folder.path() / "target", folder.path() / "link");
    fs::create_symlink(folder.path() / "nowhere", folder.path() / "dangling");
    ASSERT_TRUE(fileIdentity(folder.path() / "link"));
    EXPECT_NE(fileIdentity(folder.path() / "link"), fileIdentity(folder.path() / "target"));
    // The target was never made, so a lookup that followed links would come back empty.
    EXPECT_TRUE(fileIdentity(folder.path() / "dangling"));
}

}  // namespace
}  // namespace qm
