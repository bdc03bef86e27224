// XFramingWindowManager: a window manager for window tests, on a connection and a thread of its own.
// It frames the windows it finds mapped when it starts and those mapped later, in one of the orders real
// window managers use, serves their requests to move and resize (the frame's corner goes where the
// window asks to be, as for north-west gravity) and tells them where they are. Gone, it goes as a killed
// one does: its connection closes, its frames with it, and the server puts each window back on the root
// where it is.
#pragma once

#include <memory>
#include <string>

namespace qm::test {

struct XFrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

struct XPoint2 {
    int x = 0;
    int y = 0;
};

class XFramingWindowManager {
  public:
    enum class Order {
        // Puts the window in a frame at its place, as it was, announces the frame's extents
        // (_NET_FRAME_EXTENTS) and exposes it; shifts it into the frame by the extents afterwards:
        // for a window it finds on start-up, only once released.
        AnnouncesBeforeShift,
        // Puts the window in a frame whose corner is where the window was, at its place inside the
        // frame, and announces nothing.
        FramesSilently,
    };
    using Extents = XFrameExtents;
    using Area = XPoint2;

    // Starts managing the display. A window mapped later has its frame's corner kept right and
    // below `placeFrom` before it is shown, as a window manager keeps windows clear of a panel.
    // Throws std::runtime_error when the display cannot be opened or another window manager runs.
    XFramingWindowManager(std::string const& display, Order order, Extents extents, Area placeFrom = {});
    ~XFramingWindowManager();
    XFramingWindowManager(XFramingWindowManager const&) = delete;
    XFramingWindowManager& operator=(XFramingWindowManager const&) = delete;

    // AnnouncesBeforeShift: waits until the windows found on start-up are framed, announced and
    // exposed, and not yet shifted; false when that does not happen within the safety-net time.
    bool waitUntilAnnounced();
    // ... and lets it shift them.
    void release();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qm::test
