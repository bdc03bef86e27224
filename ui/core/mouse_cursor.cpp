/*
 * Hands out system cursors as shared handles to a static table of shapes. A kind is mapped to a
 * table index, and the handle at that index is wrapped in a MouseCursor.
 */
#include "ui/core/mouse_cursor.h"

#include <array>

namespace qm {

namespace {

// The order must agree with the indices returned by shapeIndex.
constexpr std::array<PlatformCursor, 7> kShapes{{
    {SystemMouseCursor::Arrow},
    {SystemMouseCursor::PointingHand},
    {SystemMouseCursor::IBeam},
    {SystemMouseCursor::Crosshair},
    {SystemMouseCursor::OpenHand},
    {SystemMouseCursor::ResizeLeftRight},
    {SystemMouseCursor::ResizeUpDown},
}};

// The enum's numbers have a gap, so they cannot index the table directly: ResizeLeftRight is 7 but
// sits at index 5.
std::size_t shapeIndex(SystemMouseCursor kind) {
    switch (kind) {
        case SystemMouseCursor::Arrow:
            return 0;
        case SystemMouseCursor::PointingHand:
            return 1;
        case SystemMouseCursor::IBeam:
            return 2;
        case SystemMouseCursor::Crosshair:
            return 3;
        case SystemMouseCursor::OpenHand:
            return 4;
        case SystemMouseCursor::ResizeLeftRight:
            return 5;
        case SystemMouseCursor::ResizeUpDown:
            return 6;
        default:
            return 0;
    }
}

}  // namespace

// The handles are made once, on the first call, so two cursors of the same kind hold the same
// pointer and compare equal.
MouseCursor MouseCursor::getSystemCursor(SystemMouseCursor kind) {
    // The shapes are static, so the handles release nothing.
    static const std::array<boost::shared_ptr<const PlatformCursor>, 7> handles = [] {
        std::array<boost::shared_ptr<const PlatformCursor>, 7> made;
        for (std::size_t i = 0; i < made.size(); ++i) {
            made[i] = boost::shared_ptr<const PlatformCursor>(&kShapes[i], [](const PlatformCursor*) {});
        }
        return made;
    }();
    return MouseCursor(handles[shapeIndex(kind)]);
}

}  // namespace qm
