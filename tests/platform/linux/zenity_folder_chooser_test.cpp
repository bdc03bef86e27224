/*
 * Runs chooseFolderWithZenity against a fake zenity whose output and exit status are set
 * beforehand, then checks the returned path, the arguments the fake received and what was logged.
 * An empty result stands for a cancel as well as for a failure, so the log is what tells the two
 * apart.
 */
#include "platform/linux/zenity_folder_chooser.h"

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_zenity.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

TEST(FolderChooserTest, ChosenFolderComesBackAndCancelGivesNothing) {
    test::FakeZenity zenity;
    test::TempFolder folder;
    const fs::path start = folder.makeFolder("start here");

    // The answer must be set before the call that uses it. It ends in a newline, which the
    // expected path lacks, while the spaces inside the path have to survive.
    zenity.answer("/chosen/folder with space\n", 0);
    EXPECT_EQ(chooseFolderWithZenity(L"Choose \u2603", start.string()), "/chosen/folder with space");
    // U+2603 arrives as its three UTF-8 bytes, and the start folder, despite its space, as a
    // single argument with a slash added at the end.
    EXPECT_EQ(zenity.arguments(),
              (std::vector<std::string>{"--file-selection", "--directory", "--title=Choose \xE2\x98\x83",
                                        "--filename=" + start.string() + "/"}));

    // A start folder that does not exist leaves the chooser at its default place.
    zenity.answer("", 1);
    EXPECT_EQ(chooseFolderWithZenity(L"Choose", (folder.path() / "missing").string()), "");
    EXPECT_EQ(zenity.arguments(),
              (std::vector<std::string>{"--file-selection", "--directory", "--title=Choose"}));
}

TEST(FolderChooserTest, AZenityThatIsMissingOrFailsIsLoggedAndACancelIsNot) {
    struct Case {
        const char* name;
        int status;             // -1: no zenity on PATH
        const wchar_t* logged;  // none: nothing logged
    };
    const Case cases[] = {
        {"missing", -1, L"zenity could not be started"},
        {"failing", 255, L"zenity ended with code 255"},
        {"cancelled", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder empty;
        // Declared outside the branches so that whichever is filled lives through the call below.
        // Both are destroyed before the folder that PATH may name.
        std::optional<test::ScopedEnvironment> path;
        std::optional<test::FakeZenity> zenity;
        if (c.status < 0) {
            path.emplace("PATH", empty.path().string());
        } else {
            zenity.emplace();
            zenity->answer("", c.status);
        }
        test::LogCapture log;
        EXPECT_EQ(chooseFolderWithZenity(L"Choose", ""), "");
        if (c.logged) {
            EXPECT_EQ(log.countContaining(c.logged), 1);
        } else {
            EXPECT_TRUE(log.warningTexts().empty());
        }
    }
}

}  // namespace
}  // namespace qm
