// The geometry a window's place is worked out with: desktop coordinates in points, origin at the
// top-left, y down. placementArea picks the room, fittedSize and centeredOn size and centre in it,
// keptOnScreen keeps a frame in it or, when it is too large for it, on the display. Sums are taken in
// 64 bits: a desktop property that any client may set can hold any value.
#pragma once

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

}  // namespace qm
