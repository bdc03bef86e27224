// Whether windows can reach a person. Without a display SDL falls back to drivers that draw nowhere
// ("offscreen", "dummy"), and probing for one writes the probe's complaints to standard error.
#pragma once

namespace qm {

// DISPLAY or WAYLAND_DISPLAY names a display; nothing is probed.
bool displayNamed();
// While an SdlVideo share is held: true when windows appear on a display.
bool videoHasDisplay();

}  // namespace qm
