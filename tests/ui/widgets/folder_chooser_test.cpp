/*
 * Checks that chooseFolder passes title and start folder to the installed function and returns its
 * answer, or an empty string with none installed; each test restores the previous chooser because
 * the setting outlives it.
 */
#include "ui/widgets/folder_chooser.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

TEST(FolderChooserTest, InjectedChooserIsUsedInstead) {
    std::wstring seenTitle;
    const auto previous = setFolderChooser([&](const std::wstring& title, const std::string& start) {
        seenTitle = title;
        return start + "/picked";
    });
    EXPECT_EQ(chooseFolder(L"Title", "/start"), "/start/picked");
    EXPECT_EQ(seenTitle, L"Title");
    setFolderChooser(previous);
}

TEST(FolderChooserTest, WithoutAnInstalledChooserNothingIsChosen) {
    const FolderChooser previous = setFolderChooser(nullptr);
    EXPECT_EQ(chooseFolder(L"Title", "/start"), "");
    setFolderChooser(previous);
}

}  // namespace
}  // namespace qm
