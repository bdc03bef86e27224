// Where a window goes on the desktop: desktop coordinates in points, origin at the top-left, y down.
#pragma once

#include <utility>

namespace qm {

struct DesktopRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// The origin that keeps a frame inside the visible area. A frame already inside stays; one larger than
// the area meets its top and right edges.
std::pair<int, int> keptInside(DesktopRect const& frame, DesktopRect const& visible);

// The origin that centres a frame on a screen.
std::pair<int, int> centeredOn(DesktopRect const& frame, DesktopRect const& screen);

// A new window's first size: the size it asks for, reduced to the room it has, never below its
// minimum (a minimum larger than the room wins).
std::pair<int, int> fittedSize(std::pair<int, int> wanted, std::pair<int, int> minimum,
                               std::pair<int, int> room);

}  // namespace qm
