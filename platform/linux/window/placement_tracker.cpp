#include "platform/linux/window/placement_tracker.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <tuple>

namespace qm {

namespace {

using Wide = long long;

std::pair<int, int> originOf(DesktopRect const& r) {
    return {r.x, r.y};
}
std::pair<int, int> sizeOf(DesktopRect const& r) {
    return {r.width, r.height};
}

bool inside(DesktopRect const& r, DesktopRect const& screen) {
    return r.x >= screen.x && r.y >= screen.y && Wide{r.x} + r.width <= Wide{screen.x} + screen.width &&
           Wide{r.y} + r.height <= Wide{screen.y} + screen.height;
}

// Whether enough of a frame is on the screen to take hold of: as much as its title bar is high, each
// way (a pixel, for a window without a frame).
bool graspable(DesktopRect const& r, FrameExtents const& f, DesktopRect const& screen) {
    Wide const hold = std::max(1, f.top);
    Wide const across =
        std::min(Wide{r.x} + r.width, Wide{screen.x} + screen.width) - std::max(r.x, screen.x);
    Wide const down =
        std::min(Wide{r.y} + r.height, Wide{screen.y} + screen.height) - std::max(r.y, screen.y);
    return across >= std::min<Wide>(hold, r.width) && down >= std::min<Wide>(hold, r.height);
}

// The origin on one axis at which a frame sticks out of the screen no further, on either side, than
// the frame it is judged by did.
int heldTo(Wide start, Wide length, Wide screenStart, Wide screenLength, DesktopRect const& by, bool across) {
    Wide const byStart = across ? by.x : by.y;
    Wide const byEnd = byStart + (across ? by.width : by.height);
    Wide const outBefore = std::max<Wide>(0, screenStart - byStart);
    Wide const outAfter = std::max<Wide>(0, byEnd - (screenStart + screenLength));
    Wide const v =
        std::max(screenStart - outBefore, std::min(screenStart + screenLength + outAfter - length, start));
    return static_cast<int>(std::clamp<Wide>(v, INT_MIN, INT_MAX));
}

std::pair<int, int> heldTo(DesktopRect const& frame, DesktopRect const& screen, DesktopRect const& by) {
    return {heldTo(frame.x, frame.width, screen.x, screen.width, by, true),
            heldTo(frame.y, frame.height, screen.y, screen.height, by, false)};
}

bool framed(PlacementNews const& n) {
    return n.holder != 0 || n.frame != FrameExtents{};
}

// The room the work area leaves the window beside its frame.
std::pair<int, int> roomFor(DesktopRect const& area, FrameExtents const& f) {
    auto const side = [](Wide v) { return static_cast<int>(std::clamp<Wide>(v, 1, INT_MAX)); };
    return {side(Wide{area.width} - f.left - f.right), side(Wide{area.height} - f.top - f.bottom)};
}

}  // namespace

PlacementTracker::PlacementTracker(std::pair<int, int> wanted, std::pair<int, int> minimum, bool fit)
    : wanted_(wanted), minimum_(minimum), fit_(fit) {}

PlacementAnswer PlacementTracker::open(PlacementNews const& now) {
    last_ = now;
    settled_ = framedRect(now.window, now.frame);
    placing_ = Placing::Centred;
    return place(now, fit_);
}

PlacementAnswer PlacementTracker::hear(PlacementNews const& now) {
    if (!last_) {
        last_ = now;
        settled_ = framedRect(now.window, now.frame);
        return {};
    }
    PlacementNews const before = *last_;
    bool const reframed =
        now.holder != before.holder || now.reparents != before.reparents || now.frame != before.frame;
    bool const desktopChanged = now.screen != before.screen || now.workArea != before.workArea;
    DesktopRect const frameNow = framedRect(now.window, now.frame);
    Mover const by = judge(now, reframed);
    if (reframed) {
        ++frames_;
        movesInFrame_ = 0;
        quietInFrame_ = false;
        if (lastMover_ == Mover::User && settledBefore_ && originOf(frameNow) == originOf(*settledBefore_) &&
            originOf(before.window) != originOf(*settledBefore_)) {
            // The last move, from where the window was left, was the new frame's window manager
            // shifting the window into the frame it tells of only now.
            settled_ = *settledBefore_;
        } else if (originOf(now.window) != originOf(before.window) &&
                   originOf(frameNow) != originOf(framedRect(before.window, before.frame)) &&
                   !askedFor(now) &&
                   (now.pointerHeld ||
                    (!framed(before) && now.holder == before.holder && now.reparents == before.reparents))) {
            // Moved elsewhere than into the frame as only the extents came, nothing framing the window
            // before: by the user, as well. A new frame window goes wherever its manager puts it.
            takenByUser();
            settle(framedRect(now.window, before.frame));
        }
    }
    last_ = now;
    verdict_ = by;
    if (by == Mover::Nobody && !reframed) {
        quietInFrame_ = true;
    } else if (!reframed) {
        ++movesInFrame_;
    }
    if (by != Mover::Nobody) {
        lastMover_ = by;
    }
    // A window manager whose frame window holds the window may put the window itself, not its frame,
    // at the corner asked for: from then on the window's corner is asked for, following the frame's
    // extents as the manager draws them.
    bool const windowTookCorner = !windowAtCorner_ && askedCorner_ && wantedCorner_ && now.holder != 0 &&
                                  (now.frame.left != 0 || now.frame.top != 0) &&
                                  originOf(now.window) == *askedCorner_ &&
                                  originOf(frameNow) != *askedCorner_;
    // Where the frame is taken once the window's corner is asked for: the corner wanted, the frame
    // sticking out no further than it was left (its size may have changed with the extents).
    std::optional<std::pair<int, int>> retaken;
    if (windowTookCorner) {
        windowAtCorner_ = true;
        DesktopRect const wanted{wantedCorner_->first, wantedCorner_->second, frameNow.width,
                                 frameNow.height};
        retaken = now.screen.isEmpty() ? originOf(wanted) : heldTo(wanted, now.screen, settled_);
    }
    PlacementAnswer answer;
    switch (by) {
        case Mover::Nobody:
            break;
        case Mover::Program:
            if (originOf(now.window) != originOf(before.window)) {
                std::pair<int, int> const asked = *askedCorner_;
                std::pair<int, int> const landed{frameNow.x - asked.first, frameNow.y - asked.second};
                askedCorner_.reset();
                if (!windowAtCorner_ && originOf(now.window) != asked && landed != landing_ &&
                    wantedCorner_) {
                    // This window manager puts the frame off the corner asked for by as much each
                    // time: asked again, allowing for it.
                    landing_ = landed;
                    answer = ask({std::nullopt, *wantedCorner_}, now);
                }
            }
            if (sizeOf(now.window) != sizeOf(before.window)) {
                askedSize_.reset();
            }
            // The frame is left where the program takes it once it asks for the window's corner.
            settle(retaken ? DesktopRect{retaken->first, retaken->second, frameNow.width, frameNow.height}
                           : frameNow);
            break;
        case Mover::User:
            takenByUser();
            settle(frameNow);
            if (!now.screen.isEmpty() && !graspable(frameNow, now.frame, now.screen)) {
                answer = ask({std::nullopt, keptInside(frameNow, now.screen)}, now);
            }
            break;
        case Mover::WindowManager:
            if (reframed && placing_ == Placing::Centred && now.frame != FrameExtents{} &&
                (!placedForFrame_ || (fit_ && outgrows(now)))) {
                // Placed for the first frame, and again for a later one (a manager that draws its
                // frame in steps) that leaves the window too big for the work area.
                placedForFrame_ = true;
                answer = place(now, fit_);
            } else if (!now.screen.isEmpty() &&
                       heldTo(frameNow, now.screen, settled_) != originOf(frameNow) &&
                       frameNow != putBackFrom_ && (putBacks_.first != frames_ || putBacks_.second < 2)) {
                // Put back where it was left, the frame's corner at the corner left, sticking out no
                // further than it was left.
                putBacks_ = {frames_, putBacks_.first == frames_ ? putBacks_.second + 1 : 1};
                putBackFrom_ = frameNow;
                // A manager that framed the window about where it was left moved it by its frame at
                // most: held from there. One that put it elsewhere (or is still placing its frame) is
                // undone: from where it was left.
                FrameExtents const& f = now.frame;
                bool const near = std::abs(Wide{frameNow.x} - settled_.x) <= Wide{f.left} + f.right &&
                                  std::abs(Wide{frameNow.y} - settled_.y) <= Wide{f.top} + f.bottom;
                DesktopRect const from =
                    near ? frameNow : DesktopRect{settled_.x, settled_.y, frameNow.width, frameNow.height};
                answer = ask({std::nullopt, heldTo(from, now.screen, settled_)}, now);
            }
            break;
    }
    if (retaken && !answer.corner) {
        answer.corner = ask({std::nullopt, *retaken}, now).corner;
    }
    if (answer.empty() && desktopChanged && !now.screen.isEmpty()) {
        answer = placing_ == Placing::Centred ? place(now, fit_) : bringInside(now);
    }
    return answer;
}

void PlacementTracker::takenByUser() {
    placing_ = Placing::ByUser;
    fit_ = false;
    askedCorner_.reset();
    askedSize_.reset();
}

void PlacementTracker::settle(DesktopRect const& frame) {
    if (frame != settled_) {
        settledBefore_ = settled_;
        settled_ = frame;
    }
}

PlacementAnswer PlacementTracker::centre(PlacementNews const& now) {
    placing_ = Placing::Centred;
    return place(now, false);
}

PlacementAnswer PlacementTracker::keepInside(PlacementNews const& now, DesktopRect const& screen,
                                             DesktopRect const& area) {
    if (placing_ == Placing::Centred) {
        placing_ = Placing::Kept;
    }
    DesktopRect const frame = framedRect(now.window, now.frame);
    return ask({std::nullopt, keptOnScreen(frame, placementArea(screen, area), screen)}, now);
}

PlacementAnswer PlacementTracker::moveTo(PlacementNews const& now, std::pair<int, int> corner) {
    if (placing_ == Placing::Centred) {
        placing_ = Placing::Kept;
    }
    return ask({std::nullopt, corner}, now);
}

Mover PlacementTracker::judge(PlacementNews const& now, bool reframed) const {
    if (reframed) {
        // A reparent told late, the frame window and its extents as they were, does not hide the
        // program's own move told with it.
        if (now.holder == last_->holder && now.frame == last_->frame &&
            originOf(now.window) != originOf(last_->window) && askedFor(now)) {
            return Mover::Program;
        }
        return Mover::WindowManager;
    }
    if (now.window == last_->window) {
        return Mover::Nobody;
    }
    if (askedFor(now)) {
        return Mover::Program;
    }
    if (now.pointerHeld) {
        return Mover::User;
    }
    // The first move in a new frame that puts the frame's corner where the window's was is its window
    // manager shifting the window into the frame.
    if (movesInFrame_ == 0 && now.frame != FrameExtents{} &&
        originOf(framedRect(now.window, now.frame)) == originOf(last_->window)) {
        return Mover::WindowManager;
    }
    // Once the window manager has gone quiet about a frame (some news of the window changed nothing),
    // it has placed it: what moves it later is the user's, whose manager may tell only once the drag
    // is over.
    if (lastMover_ == Mover::User || !framed(now) || quietInFrame_) {
        return Mover::User;
    }
    return Mover::WindowManager;
}

bool PlacementTracker::askedFor(PlacementNews const& now) const {
    DesktopRect const& before = last_->window;
    if (originOf(now.window) != originOf(before)) {
        // A window manager puts its frame's corner where the program asked; a bare server the window.
        // Some put it off that corner by less than their frame (by their border, say).
        if (!askedCorner_) {
            return false;
        }
        DesktopRect const frame = framedRect(now.window, now.frame);
        FrameExtents const& f = now.frame;
        long long const dx = Wide{frame.x} - askedCorner_->first;
        long long const dy = Wide{frame.y} - askedCorner_->second;
        bool const nearby =
            std::abs(dx) <= std::max(f.left, f.right) && std::abs(dy) <= std::max(f.top, f.bottom);
        if (originOf(now.window) != *askedCorner_ && !nearby) {
            return false;
        }
    }
    return sizeOf(now.window) == sizeOf(before) || sizeOf(now.window) == askedSize_;
}

PlacementAnswer PlacementTracker::place(PlacementNews const& now, bool fitSize) {
    DesktopRect const area = placementArea(now.screen, now.workArea);
    std::pair<int, int> const size =
        fitSize ? fittedSize(wanted_, minimum_, roomFor(area, now.frame)) : sizeOf(now.window);
    DesktopRect frame = framedRect({0, 0, size.first, size.second}, now.frame);
    std::tie(frame.x, frame.y) = centeredOn(frame, area);
    return ask({size, keptOnScreen(frame, area, now.screen)}, now);
}

bool PlacementTracker::outgrows(PlacementNews const& now) const {
    DesktopRect const area = placementArea(now.screen, now.workArea);
    DesktopRect const frame = framedRect(now.window, now.frame);
    bool const tooBig = Wide{frame.width} > area.width || Wide{frame.height} > area.height;
    return tooBig && fittedSize(wanted_, minimum_, roomFor(area, now.frame)) != sizeOf(now.window);
}

PlacementAnswer PlacementTracker::bringInside(PlacementNews const& now) {
    DesktopRect const area = placementArea(now.screen, now.workArea);
    DesktopRect frame = framedRect(now.window, now.frame);
    std::pair<int, int> size = sizeOf(now.window);
    if (!inside({now.screen.x, now.screen.y, frame.width, frame.height}, now.screen)) {
        size = fittedSize(size, minimum_, roomFor(area, now.frame));
        DesktopRect const smaller =
            framedRect({now.window.x, now.window.y, size.first, size.second}, now.frame);
        frame.width = smaller.width;
        frame.height = smaller.height;
    }
    return ask({size, keptOnScreen(frame, area, now.screen)}, now);
}

PlacementAnswer PlacementTracker::ask(PlacementAnswer answer, PlacementNews const& now) {
    // Only what differs from what the window has is asked for.
    if (answer.size == sizeOf(now.window)) {
        answer.size.reset();
    }
    if (answer.corner == originOf(framedRect(now.window, now.frame))) {
        answer.corner.reset();
    }
    if (answer.size) {
        askedSize_ = answer.size;
    }
    if (answer.corner) {
        wantedCorner_ = answer.corner;
        answer.corner =
            windowAtCorner_
                ? std::pair{answer.corner->first + now.frame.left, answer.corner->second + now.frame.top}
                : std::pair{answer.corner->first - landing_.first, answer.corner->second - landing_.second};
        askedCorner_ = answer.corner;
    }
    return answer;
}

}  // namespace qm
