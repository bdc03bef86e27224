#include "platform/linux/window/window_placement.h"

#include <algorithm>

namespace qm {

std::pair<int, int> keptInside(DesktopRect const& frame, DesktopRect const& visible) {
    int const x = std::min(visible.x + visible.width - frame.width, std::max(visible.x, frame.x));
    int const y = std::max(visible.y, std::min(visible.y + visible.height - frame.height, frame.y));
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

}  // namespace qm
