// PlacementTracker: where a top-level window goes, decided from what the display server says of it. It
// hears the news (the window's rectangle and its frame as the server has them, the screen, the work
// area, whether a pointer button is held) and answers where the frame's corner goes, what size the
// window takes, or nothing. No X and no SDL: the window feeds it and carries out its answers.
//
// The rule:
// - First placement (open, centre): the window's size fits the work area less the frame's extents,
//   never below its minimum (a frame that does not fit narrows it only that far), and the frame is
//   centred in the work area, kept on the screen. Until the user moves or resizes it, the first frame
//   a window manager gives it places it once more the same way, and so does a later frame (one drawn
//   in steps) that leaves the window too big for the work area.
// - Who moved it: a change that matches what the program asked is the program's, and is never
//   answered; where a window manager puts the frame off the corner asked for by less than the frame's
//   extents (as twm does by its border), the corner is asked for again, once, allowing for that. Where
//   a manager whose frame window holds the window puts the window itself at the corner asked for
//   (herbstluftwm), the window's corner is asked for from then on, following the frame's extents. A new
//   frame (another frame window, a reparent or unmap, or other extents) is the window manager's, and
//   so is the first move in it that puts the frame's corner where the window's was (the shift into
//   the frame). Any other change is the user's when a pointer button is held, right after the user's
//   own change, with nothing framing the window (only another client can have moved it), or once the
//   manager has gone quiet about the frame (news came that changed nothing): some managers tell of a
//   drag only once the button is up. Anything else is the window manager's.
// - The user's place and size are never undone, except that a frame left with less of it on the
//   screen than its title bar is high, across or down (nothing to take hold of), comes back onto it.
// - The window manager's change that takes the frame further out of the screen, on any side, than
//   the program or the user left it is put back, sticking out no further than it did: from where it
//   is when the manager framed it about where it was left (within its extents), else (placed
//   elsewhere, or a frame still being placed) from where it was left. Once for each place the manager gives
//   it, at most twice for one frame, never chased. A window manager that shifts the window into its frame
//   before telling of the frame is judged from where the window was before the shift. A move folded into the
//   same news as new extents, that does not keep the frame's corner where it was, is the user's (with a
//   button held, or with nothing framing the window before and no new frame window).
// - A change of the screen or the work area brings the frame back inside the work area (inside the
//   screen where the area is too small; narrowed to the room when the screen is too small), or places
//   the window afresh while the program still places it.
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
    // Where the frame's top-left corner is asked to go (allowing for how far off this window
    // manager puts it).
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
    // The window with its frame is bigger than the work area and could be fitted smaller.
    bool outgrows(PlacementNews const& now) const;
    // Records what is asked, less what the window already has.
    PlacementAnswer ask(PlacementAnswer answer, PlacementNews const& now);

    std::pair<int, int> wanted_;
    std::pair<int, int> minimum_;
    bool fit_;
    Placing placing_ = Placing::Kept;
    // The program placed the window once for a frame a window manager gave it.
    bool placedForFrame_ = false;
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
    // How far from the corner asked for this window manager puts the frame's corner.
    std::pair<int, int> landing_{0, 0};
    // This window manager puts the window itself at the corner asked for, wherever its frame lies.
    bool windowAtCorner_ = false;
    std::optional<std::pair<int, int>> askedSize_;
};

}  // namespace qm
