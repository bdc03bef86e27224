// PlacementTracker: where a top-level window goes, decided from what the display server says of it. It
// hears the news (the window's rectangle and its frame as the server has them, the screen, the work
// area, whether a pointer button is held) and answers where the frame's corner goes, what size the
// window takes, or nothing. No X and no SDL: the window feeds it and carries out its answers.
//
// The rule:
// - The program places the window (open, centre) by sizing it to the work area less the frame's
//   extents, never below its minimum, and centring the frame in the work area on the screen; again for
//   each frame a window manager gives it, until the user moves or resizes it.
// - The program asks for the frame's corner; where the frame lands elsewhere, it asks once more by the
//   difference. A change matching what it asked (the frame off the corner by less than its extents) is
//   the program's.
// - A new frame (frame window, reparent or unmap, extents) is the window manager's, and so is the first
//   move in it that puts the frame's corner where the window's was. Any other change is the user's when
//   a button is held, after the user's own change, with nothing framing the window, or once the manager
//   has gone quiet about the frame; else the manager's.
// - Nothing is asked while a button is held. A frame the user leaves whose title bar cannot be taken
//   hold of on the screen comes back only as far as it can.
// - A manager's change that takes the frame further out of the screen than it was left is put back,
//   at most twice a frame, never chased.
// - A new screen or work area places the window afresh while the program places it; otherwise it brings
//   the frame back inside only where its title bar can no longer be taken hold of in the work area.
#pragma once

#include <optional>
#include <utility>

#include "platform/linux/window/window_placement.h"

namespace qm {

struct PlacementNews {
    // The window's own rectangle, in root coordinates.
    DesktopRect window;
    FrameExtents frame;
    // The frame window holding the window, 0 when nothing holds it; a change is a new frame.
    unsigned long holder = 0;
    // How many times the window was put into another parent or taken off the screen; a change is a
    // new frame too.
    unsigned reparents = 0;
    DesktopRect screen;
    // Empty when the desktop reports none: the screen is the room.
    DesktopRect workArea;
    bool pointerHeld = false;
    friend bool operator==(PlacementNews const&, PlacementNews const&) = default;
};

struct PlacementAnswer {
    // The window's own size.
    std::optional<std::pair<int, int>> size;
    // Where the frame's top-left corner is asked to go (asked again by how far off it landed).
    std::optional<std::pair<int, int>> corner;
    bool empty() const { return !size && !corner; }
    friend bool operator==(PlacementAnswer const&, PlacementAnswer const&) = default;
};

enum class Mover { Nobody, Program, User, WindowManager };

class PlacementTracker {
  public:
    // fit: the program sizes the window from `wanted` (a resizable window); otherwise it keeps the
    // size it has.
    PlacementTracker(std::pair<int, int> wanted, std::pair<int, int> minimum, bool fit);

    // The first placement, before the window is shown.
    PlacementAnswer open(PlacementNews const& now);
    // Anything the server says of the window's place, frame or desktop.
    PlacementAnswer hear(PlacementNews const& now);

    // The program's own requests: centred in the work area (and placed so again for a first frame);
    // kept inside an area (of another screen, say); the frame's corner put at a point.
    PlacementAnswer centre(PlacementNews const& now);
    PlacementAnswer keepInside(PlacementNews const& now, DesktopRect const& screen, DesktopRect const& area);
    PlacementAnswer moveTo(PlacementNews const& now, std::pair<int, int> corner);

    void setMinimum(std::pair<int, int> minimum) { minimum_ = minimum; }
    // Who made the change last heard (Nobody when it changed neither the place nor the size).
    Mover verdict() const { return verdict_; }
    // The user holds a button with the frame where it cannot be taken hold of: the release, which
    // the server tells no window of, is to be looked for.
    bool awaitsRelease() const { return awaitingRelease_; }

  private:
    enum class Placing { Centred, Kept, ByUser };

    Mover judge(PlacementNews const& now, bool reframed) const;
    void takenByUser();
    // The frame where the program or the user left it.
    void settle(DesktopRect const& frame);
    bool askedFor(PlacementNews const& now) const;
    // Sized (fitSize: from the wanted size, to the room) and centred in the work area.
    PlacementAnswer place(PlacementNews const& now, bool fitSize);
    PlacementAnswer bringInside(PlacementNews const& now);
    // The program's request heard done, its frame at that corner.
    void landed(std::pair<int, int> frameCorner);
    // Records what is asked, less what the window already has; correcting: the corner asked again
    // for the one wanted.
    PlacementAnswer ask(PlacementAnswer answer, PlacementNews const& now, bool correcting = false);

    std::pair<int, int> wanted_;
    std::pair<int, int> minimum_;
    bool fit_;
    Placing placing_ = Placing::Kept;
    std::optional<PlacementNews> last_;
    // Where the program or the user last left the frame, and where before that: a window manager
    // may shift the window into its frame before it tells of the frame.
    DesktopRect settled_;
    std::optional<DesktopRect> settledBefore_;
    // The last one who changed the place or the size.
    Mover lastMover_ = Mover::Nobody;
    Mover verdict_ = Mover::Nobody;
    // Frames heard so far; the window manager's change is put back once per frame.
    int frames_ = 0;
    // Moves heard in this frame, and whether news that changed nothing came in it.
    int movesInFrame_ = 0;
    bool quietInFrame_ = false;
    // How many times the frame was put back for which frame, and the window manager's place it was
    // last put back from.
    std::pair<int, int> putBacks_{-1, 0};
    DesktopRect putBackFrom_;
    // What the program asked and has not yet seen done, and where it wants the frame's corner.
    std::optional<std::pair<int, int>> askedCorner_;
    std::optional<std::pair<int, int>> wantedCorner_;
    // The corner to ask once more, and whether the corner wanted was asked once more already.
    std::optional<std::pair<int, int>> correction_;
    bool corrected_ = false;
    bool awaitingRelease_ = false;
    std::optional<std::pair<int, int>> askedSize_;
};

}  // namespace qm
