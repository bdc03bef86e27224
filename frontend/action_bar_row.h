// ActionBarRow: what the product list shows at its foot in one mode: the select-all links, the
// action bar with its buttons and count text, the running-programs warning and the list itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "frontend/installer_mode.h"

namespace qm {

struct ActionBarRow {
    bool linksShown = false;
    bool barShown = false;
    bool actionShown = false;
    // Only the selection modes set the action button's caption and enabled state.
    std::optional<std::wstring> actionCaption;
    std::optional<bool> actionEnabled;
    bool cancelShown = false;
    // Empty: the bar keeps its text (while tasks run it shows their status).
    std::optional<std::wstring> text;
    bool warningSuppressed = true;
    bool screenShown = false;
};

// The row of a mode with `count` plug-ins selected.
ActionBarRow actionBarRow(InstallerMode mode, std::size_t count);

}  // namespace qm
