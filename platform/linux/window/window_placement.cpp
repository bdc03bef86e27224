#include "platform/linux/window/window_placement.h"

#include <algorithm>
#include <tuple>

namespace qm {

DesktopRect placementArea(DesktopRect const& display, DesktopRect const& usable) {
    int const left = std::max(display.x, usable.x);
    int const top = std::max(display.y, usable.y);
    int const right = std::min(display.x + display.width, usable.x + usable.width);
    int const bottom = std::min(display.y + display.height, usable.y + usable.height);
    if (usable.isEmpty() || right <= left || bottom <= top) {
        return display;
    }
    return {left, top, right - left, bottom - top};
}

std::pair<int, int> keptInside(DesktopRect const& frame, DesktopRect const& area) {
    // The far edges first, then the near ones, which win when the frame does not fit.
    int const x = std::max(area.x, std::min(area.x + area.width - frame.width, frame.x));
    int const y = std::max(area.y, std::min(area.y + area.height - frame.height, frame.y));
    return {x, y};
}

std::pair<int, int> centeredOn(DesktopRect const& frame, DesktopRect const& screen) {
    return {screen.x + (screen.width - frame.width) / 2, screen.y + (screen.height - frame.height) / 2};
}

std::pair<int, int> fittedSize(std::pair<int, int> wanted, std::pair<int, int> minimum,
                               std::pair<int, int> room) {
    return {std::max(minimum.first, std::min(wanted.first, room.first)),
            std::max(minimum.second, std::min(wanted.second, room.second))};
}

DesktopRect placedWindow(PlacementFacts const& facts) {
    DesktopRect const area = placementArea(facts.display, facts.usable);
    FrameExtents const& f = facts.frame;
    auto const [width, height] = fittedSize(facts.wanted, facts.minimum,
                                            {area.width - f.left - f.right, area.height - f.top - f.bottom});
    DesktopRect frame{0, 0, width + f.left + f.right, height + f.top + f.bottom};
    std::tie(frame.x, frame.y) = centeredOn(frame, facts.display);
    auto const [x, y] = keptInside(frame, area);
    return {x + f.left, y + f.top, width, height};
}

}  // namespace qm
