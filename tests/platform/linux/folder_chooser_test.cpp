/*
 * Checks how a folder is asked for through zenity and how the answer becomes a path, using a fake
 * that replays a set output and exit code and reports the arguments it got. A replaceable chooser
 * function can take over the whole request.
 */
#include "platform/linux/folder_chooser.h"

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fake_zenity.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

TEST(FolderChooserTest, ChosenFolderComesBackAndCancelGivesNothing) {
    test::FakeZenity zenity;
    test::TempFolder folder;
    const fs::path start = folder.makeFolder("start here");

    // The newline ends the output and is cut off; the space belongs to the path.
    zenity.answer("/chosen/folder with space\n", 0);
    EXPECT_EQ(chooseFolder(L"Choose \u2603", start.string()), "/chosen/folder with space");
    EXPECT_EQ(zenity.arguments(),
              (std::vector<std::string>{"--file-selection", "--directory", "--title=Choose \xE2\x98\x83",
                                        "--filename=" + start.string() + "/"}));

    // A start folder that does not exist leaves the chooser at its default place.
    zenity.answer("", 1);
    // Exit code 1 without output is a cancel.
    EXPECT_EQ(chooseFolder(L"Choose", (folder.path() / "missing").string()), "");
    EXPECT_EQ(zenity.arguments(),
              (std::vector<std::string>{"--file-selection", "--directory", "--title=Choose"}));
}

TEST(FolderChooserTest, InjectedChooserIsUsedInstead) {
    std::wstring seenTitle;
    const auto previous = setFolderChooser([&](const std::wstring& title, const std::string& start) {
        seenTitle = title;
        return start + "/picked";
    });
    EXPECT_EQ(chooseFolder(L"Title", "/start"), "/start/picked");
    EXPECT_EQ(seenTitle, L"Title");
    // Put the old chooser back: the lambda refers to the local seenTitle, which ends with this
    // test.
    setFolderChooser(previous);
}

}  // namespace
}  // namespace qm
