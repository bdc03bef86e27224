// What a desktop tells windows on a bare X server, for window tests and journeys: the area its panels
// leave them (setWorkArea), the frame its window manager puts around one (setFrameExtents) and where
// the user drags one to (moveResizeWindow, moveWindow, resizeWindow).
#pragma once

#include <string>

namespace qm::test {

// Sets the root window's usable area (_NET_WORKAREA). Throws std::runtime_error when the display
// cannot be opened.
void setWorkArea(const std::string& display, long x, long y, long width, long height);

// What a window manager does when it frames a window: it tells the frame's extents on each side
// (_NET_FRAME_EXTENTS) and shows the window again. Throws std::runtime_error when the display cannot
// be opened.
void setFrameExtents(const std::string& display, unsigned long window, long left, long right, long top,
                     long bottom);
// Only tells the extents, as a window manager does that has framed and shown the window before.
void tellFrameExtents(const std::string& display, unsigned long window, long left, long right, long top,
                      long bottom);

// What a window manager does when the user drags or resizes a window: it moves and resizes it, from
// a connection of its own. Throws std::runtime_error when the display cannot be opened.
void moveResizeWindow(const std::string& display, unsigned long window, int x, int y, unsigned width,
                      unsigned height);
// The same for a drag that only moves the window, or one that only resizes it.
void moveWindow(const std::string& display, unsigned long window, int x, int y);
void resizeWindow(const std::string& display, unsigned long window, unsigned width, unsigned height);

}  // namespace qm::test
