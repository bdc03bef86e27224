// The colour-theme file switch: whether the runtime's theme hook may read "colors.conf" from the data
// folder or must keep the built-in theme colours. The run sequence turns it off before anything
// else; the toolkit's theme loading reads it.
#pragma once

namespace qm {

// Any thread. On by default.
void setColorThemeFileEnabled(bool enabled) noexcept;
bool isColorThemeFileEnabled() noexcept;

}  // namespace qm
