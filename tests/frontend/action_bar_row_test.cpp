/*
 * Holds actionBarRow to a table of expected rows, one entry for each tested pair of mode and
 * selection count. Nine fields of the returned row are compared, so a change to a mode's row shows
 * up here without a widget being built. Only the two selecting modes show the links and the action
 * button; the bar also stays up while working, and the modes from Update to Fix turn off the
 * screen flag as well as the bar.
 */
#include "frontend/action_bar_row.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(ActionBarRowTest, EachModeAndCountGivesItsRow) {
    using Text = std::optional<std::wstring>;
    // Entries are filled by position, so a field moved here has to move in each entry too. The
    // three optionals tell "say nothing about this" from a value: Idle sets the text to L"" while
    // Working leaves it out.
    struct Case {
        InstallerMode mode;
        std::size_t count;
        bool links, bar, action;
        Text caption;
        std::optional<bool> enabled;
        bool cancel;
        Text text;
        bool suppressed, screen;
    };
    // An empty optional, not an empty string. EXPECT_EQ tells the two apart, so a Working row that
    // carried L"" would fail.
    const Text unchanged;
    const Case cases[] = {
        {InstallerMode::Idle, 0, false, false, false, {}, {}, false, L"", true, true},
        {InstallerMode::Idle, 2, false, false, false, {}, {}, false, L"", true, true},
        {InstallerMode::SelectInstall, 0, true, true, true, L"Install", false, true,
         L"Select plugins to install.", false, true},
        {InstallerMode::SelectInstall, 1, true, true, true, L"Install", true, true,
         L"1 plugins selected for installation.", false, true},
        {InstallerMode::SelectInstall, 1234, true, true, true, L"Install", true, true,
         L"1234 plugins selected for installation.", false, true},
        {InstallerMode::SelectUninstall, 0, true, true, true, L"Uninstall", false, true,
         L"Select plugins to uninstall.", false, true},
        {InstallerMode::SelectUninstall, 3, true, true, true, L"Uninstall", true, true,
         L"3 plugins selected for uninstallation.", false, true},
        {InstallerMode::Working, 0, false, true, false, {}, {}, false, unchanged, true, true},
        {InstallerMode::Working, 4, false, true, false, {}, {}, false, unchanged, true, true},
        {InstallerMode::Update, 0, false, false, false, {}, {}, false, L"", true, false},
        {InstallerMode::Configure, 0, false, false, false, {}, {}, false, L"", true, false},
        {InstallerMode::Eula, 0, false, false, false, {}, {}, false, L"", true, false},
        {InstallerMode::Startup, 0, false, false, false, {}, {}, false, L"", true, false},
        {InstallerMode::Diagnostics, 1, false, false, false, {}, {}, false, L"", true, false},
        {InstallerMode::Fix, 0, false, false, false, {}, {}, false, L"", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(int(c.mode)) + ", count " + std::to_string(c.count));
        const ActionBarRow row = actionBarRow(c.mode, c.count);
        EXPECT_EQ(row.linksShown, c.links);
        EXPECT_EQ(row.barShown, c.bar);
        EXPECT_EQ(row.actionShown, c.action);
        EXPECT_EQ(row.actionCaption, c.caption);
        EXPECT_EQ(row.actionEnabled, c.enabled);
        EXPECT_EQ(row.cancelShown, c.cancel);
        EXPECT_EQ(row.text, c.text);
        EXPECT_EQ(row.warningSuppressed, c.suppressed);
        EXPECT_EQ(row.screenShown, c.screen);
    }
}

}  // namespace
}  // namespace qm
