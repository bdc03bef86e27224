/*
 * Maps each mode to a fresh row and keeps no state between calls. The two selection modes share
 * one builder that fills every field; the other modes start from the struct's defaults and set
 * only what differs.
 */
#include "frontend/action_bar_row.h"

#include <string>
#include <utility>

namespace qm {
namespace {

ActionBarRow selecting(std::wstring caption, std::size_t count, const std::wstring& none,
                       const std::wstring& counted) {
    ActionBarRow row;
    row.linksShown = true;
    row.barShown = true;
    row.actionShown = true;
    row.actionCaption = std::move(caption);
    // With nothing selected the button is shown but disabled: 0 gives the prompt, 3 gives "3
    // plugins selected for installation."
    row.actionEnabled = count > 0;
    row.cancelShown = true;
    // No grouping and no singular: "1 plugins selected ...".
    row.text = count == 0 ? none : std::to_wstring(count) + counted;
    row.warningSuppressed = false;
    row.screenShown = true;
    return row;
}

}  // namespace

ActionBarRow actionBarRow(InstallerMode mode, std::size_t count) {
    switch (mode) {
        case InstallerMode::SelectInstall:
            return selecting(L"Install", count, L"Select plugins to install.",
                             L" plugins selected for installation.");
        case InstallerMode::SelectUninstall:
            return selecting(L"Uninstall", count, L"Select plugins to uninstall.",
                             L" plugins selected for uninstallation.");
        case InstallerMode::Working: {
            ActionBarRow row;
            // text stays unset here, as an empty string would make ActionBar::apply wipe the
            // status line.
            row.barShown = true;
            row.screenShown = true;
            return row;
        }
        case InstallerMode::Idle: {
            ActionBarRow row;
            // Set but empty: ActionBar::apply then clears the line and drops a closing message, so
            // showFinished has to come after this row.
            row.text = std::wstring();
            row.screenShown = true;
            return row;
        }
        default: {
            // Another screen covers the list.
            ActionBarRow row;
            row.text = std::wstring();
            return row;
        }
    }
}

}  // namespace qm
