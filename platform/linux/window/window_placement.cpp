/*
 * Works out window positions and sizes with pure functions that share no state. Sums are formed in
 * 64 bits and saturated as they return to int, so extreme coordinates stop at the int limits
 * instead of wrapping. Keeping a frame inside a rectangle rests on one clamp per axis.
 */
#include "platform/linux/window/window_placement.h"

#include <algorithm>
#include <climits>
#include <tuple>

namespace qm {

namespace {

using Wide = long long;

int saturated(Wide v) {
    return static_cast<int>(std::clamp<Wide>(v, INT_MIN, INT_MAX));
}

// The far edge first, then the near one, which wins when the length does not fit.
Wide keptOnAxis(Wide start, Wide length, Wide areaStart, Wide areaLength) {
    // In an area from 0 to 100, a length of 30 starting at 90 moves to 70; a length of 120 gives
    // -20, which the outer max lifts to 0.
    return std::max(areaStart, std::min(areaStart + areaLength - length, start));
}

}  // namespace

DesktopRect framedRect(DesktopRect const& window, FrameExtents const& frame) {
    return {saturated(Wide{window.x} - frame.left), saturated(Wide{window.y} - frame.top),
            saturated(Wide{window.width} + frame.left + frame.right),
            saturated(Wide{window.height} + frame.top + frame.bottom)};
}

std::pair<int, int> windowOrigin(std::pair<int, int> frameOrigin, FrameExtents const& frame) {
    return {saturated(Wide{frameOrigin.first} + frame.left), saturated(Wide{frameOrigin.second} + frame.top)};
}

DesktopRect placementArea(DesktopRect const& display, DesktopRect const& usable) {
    Wide const left = std::max(display.x, usable.x);
    Wide const top = std::max(display.y, usable.y);
    Wide const right = std::min(Wide{display.x} + display.width, Wide{usable.x} + usable.width);
    Wide const bottom = std::min(Wide{display.y} + display.height, Wide{usable.y} + usable.height);
    if (usable.isEmpty() || right <= left || bottom <= top) {
        return display;
    }
    return {saturated(left), saturated(top), saturated(right - left), saturated(bottom - top)};
}

std::pair<int, int> keptInside(DesktopRect const& frame, DesktopRect const& area) {
    return {saturated(keptOnAxis(frame.x, frame.width, area.x, area.width)),
            saturated(keptOnAxis(frame.y, frame.height, area.y, area.height))};
}

std::pair<int, int> keptOnScreen(DesktopRect const& frame, DesktopRect const& area,
                                 DesktopRect const& display) {
    auto const [x, y] = keptInside(frame, area);
    // With an area of 10 to 90 on a display of 0 to 100, a length of 95 leaves the first pass at
    // 10; this pass pulls it back to 5, so it ends at 100.
    return keptInside({x, y, frame.width, frame.height}, display);
}

std::pair<int, int> centeredOn(DesktopRect const& frame, DesktopRect const& screen) {
    return {saturated(screen.x + (Wide{screen.width} - frame.width) / 2),
            saturated(screen.y + (Wide{screen.height} - frame.height) / 2)};
}

std::pair<int, int> fittedSize(std::pair<int, int> wanted, std::pair<int, int> minimum,
                               std::pair<int, int> room) {
    // Wanted 900, room 500 and minimum 640 give 500 first, then 640.
    return {std::max(minimum.first, std::min(wanted.first, room.first)),
            std::max(minimum.second, std::min(wanted.second, room.second))};
}

}  // namespace qm
