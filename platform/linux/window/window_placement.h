// Where a window goes on the desktop: desktop coordinates in points, origin at the top-left, y down.
// One rule for every window: placementArea picks the room, placedWindow sizes and centres in it,
// keptOnScreen keeps a placed window in it or, when it is too large for it, on the display. Sums are
// taken in 64 bits: a desktop property that any client may set can hold any value.
#pragma once

#include <span>
#include <utility>

namespace qm {

struct DesktopRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool contains(int px, int py) const {
        return px >= x && px < static_cast<long long>(x) + width && py >= y &&
               py < static_cast<long long>(y) + height;
    }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    friend bool operator==(DesktopRect const&, DesktopRect const&) = default;
};

// What the window manager's frame adds on each side of a window; all 0 while it is unknown.
struct FrameExtents {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(FrameExtents const&, FrameExtents const&) = default;
};

// The rectangle of a frame around a window's own rectangle, and the window's origin inside a frame
// whose top-left corner is at frameOrigin.
DesktopRect framedRect(DesktopRect const& window, FrameExtents const& frame);
std::pair<int, int> windowOrigin(std::pair<int, int> frameOrigin, FrameExtents const& frame);

// Where the user left a window that a window manager frames only now. A reparenting window manager
// puts its frame's corner where the window was and shifts the window into it by the frame's extents,
// before it tells them: a window shifted so from an origin it was last seen at (seenAt) was left
// there. Otherwise it was left where it is.
DesktopRect leftByUser(DesktopRect const& window, FrameExtents const& frame,
                       std::span<std::pair<int, int> const> seenAt);

// The room windows are kept in: the part of the usable area (the display less its panels) that lies
// on the display. An empty usable area, or one that misses the display, says nothing: the whole
// display is the room.
DesktopRect placementArea(DesktopRect const& display, DesktopRect const& usable);

// The origin that keeps a frame inside the area. A frame already inside stays. One larger than the
// area keeps its top-left corner in it: the title and the first controls stay reachable.
std::pair<int, int> keptInside(DesktopRect const& frame, DesktopRect const& area);

// The origin that keeps a frame inside the area where it fits there; a frame too large for the area
// is kept inside the display instead, as near the area as the display lets it, and keeps its top-left
// corner on the display when it is larger than that too. Each axis on its own.
std::pair<int, int> keptOnScreen(DesktopRect const& frame, DesktopRect const& area,
                                 DesktopRect const& display);

// The origin that centres a frame on a screen.
std::pair<int, int> centeredOn(DesktopRect const& frame, DesktopRect const& screen);

// A window's size: the size it asks for, reduced to the room it has, never below its minimum (a
// minimum larger than the room wins).
std::pair<int, int> fittedSize(std::pair<int, int> wanted, std::pair<int, int> minimum,
                               std::pair<int, int> room);

struct PlacementFacts {
    DesktopRect display;
    DesktopRect usable;
    FrameExtents frame;
    std::pair<int, int> wanted;
    std::pair<int, int> minimum;
};

// The window's own rectangle (inside its frame): fitted to the room the placement area leaves
// beside the frame, the frame centred on the display and kept on the screen (keptOnScreen).
DesktopRect placedWindow(PlacementFacts const& facts);

}  // namespace qm
