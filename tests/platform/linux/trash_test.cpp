/*
 * Moves real files, folders and links to the desktop trash and looks at what arrives there. The
 * suite first points XDG_DATA_HOME into the sandbox's home, so the items and the trash share one
 * folder tree. All tests use that same trash, so each item needs a name of its own to be found
 * under it.
 */
#include "platform/linux/trash.h"

#include <unistd.h>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

// A file that cannot be opened reads as an empty string, so a missing trash entry shows up as a
// text mismatch.
std::string readText(const fs::path& path) {
    std::ifstream in(path.string());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class TrashTest : public ::testing::Test {
  protected:
    // The trash lies in the sandbox's home; set before the first use, which fixes it for the process.
    static void SetUpTestSuite() {
        const auto& sandbox = test::processSandboxRoot();
        ::setenv("XDG_DATA_HOME", (sandbox.home() / ".local/share").c_str(), 1);
    }
    static fs::path trash() { return test::processSandboxRoot().home() / ".local/share/Trash"; }
    fs::path work() const { return test::processSandboxRoot().home(); }
};

TEST_F(TrashTest, FileAndFolderMoveToTheTrashWithTheirOrigin) {
    const fs::path file = work() / "doomed.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // move.
    std::ofstream(file.string()) << "contents";
    const fs::path folder = work() / "doomed folder";
    fs::create_directories(folder / "inner");

    ASSERT_TRUE(moveToTrash(file));
    ASSERT_TRUE(moveToTrash(folder));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(readText(trash() / "files/doomed.txt"), "contents");
    EXPECT_TRUE(fs::is_directory(trash() / "files/doomed folder/inner"));
    EXPECT_NE(readText(trash() / "info/doomed.txt.trashinfo").find("Path=" + file.string()),
              std::string::npos);
}

TEST_F(TrashTest, LinkIsTrashedItselfAndItsTargetStays) {
    const fs::path target = work() / "target.txt";
    std::ofstream(target.string()) << "stays";
    const fs::path link = work() / "link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(moveToTrash(link));
    // symlink_status looks at the link itself; following it would ask about the target instead.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::is_symlink(trash() / "files/link"));
    EXPECT_EQ(readText(target), "stays");
}

TEST_F(TrashTest, MissingItemIsAFailure) {
    EXPECT_FALSE(moveToTrash(work() / "never existed"));
    EXPECT_FALSE(moveToTrash(""));
}

}  // namespace
}  // namespace qm
