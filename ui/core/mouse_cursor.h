// MouseCursor: a value sharing one handle to a platform cursor (or none); the window host turns the
// handle into the cursor it shows. System cursors are process-wide handles that are never freed.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <utility>

namespace qm {

// The system cursors by number. 5 and 6 have no cursor of their own here and show the arrow.
enum class SystemMouseCursor : std::int32_t {
    Arrow = 0,
    PointingHand = 1,
    IBeam = 2,
    Crosshair = 3,
    OpenHand = 4,
    Unassigned5 = 5,
    Unassigned6 = 6,
    ResizeLeftRight = 7,
    ResizeUpDown = 8,
};

// What a cursor handle stands for: one of the shapes the platform draws itself.
struct PlatformCursor {
    SystemMouseCursor shape;
};

class MouseCursor {
  public:
    MouseCursor() = default;
    explicit MouseCursor(boost::shared_ptr<const PlatformCursor> handle) : handle_(std::move(handle)) {}

    // The process-wide cursor of a kind; numbers without a cursor of their own give the arrow's.
    static MouseCursor getSystemCursor(SystemMouseCursor kind);

    const boost::shared_ptr<const PlatformCursor>& handle() const { return handle_; }

    explicit operator bool() const { return handle_ != nullptr; }
    // Cursors are equal when they hold the same platform object.
    bool operator==(const MouseCursor& other) const { return handle_ == other.handle_; }
    bool operator!=(const MouseCursor& other) const { return handle_ != other.handle_; }

  private:
    boost::shared_ptr<const PlatformCursor> handle_;
};

}  // namespace qm
