#include "platform/linux/window/placement_tracker.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <tuple>
#include <utility>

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

// Whether the frame can be taken hold of on the screen: its title bar whole on it from top to
// bottom, and as much of it across as the bar is high (a pixel each way, for a window without a
// title bar).
bool graspable(DesktopRect const& r, FrameExtents const& f, DesktopRect const& screen) {
    Wide const hold = std::max(1, f.top);
    Wide const across =
        std::min(Wide{r.x} + r.width, Wide{screen.x} + screen.width) - std::max(r.x, screen.x);
    Wide const down =
        f.top > 0 ? (r.y >= screen.y && Wide{r.y} + f.top <= Wide{screen.y} + screen.height ? hold : 0)
                  : std::min(Wide{r.y} + r.height, Wide{screen.y} + screen.height) - std::max(r.y, screen.y);
    return across >= std::min<Wide>(hold, r.width) && down >= std::min<Wide>(hold, r.height);
}

// The nearest corner at which the frame is graspable on the screen.
std::pair<int, int> graspableAt(DesktopRect const& r, FrameExtents const& f, DesktopRect const& screen) {
    Wide const hold = std::min<Wide>(std::max(1, f.top), std::max(1, r.width));
    Wide const tall = f.top > 0 ? Wide{f.top} : std::min<Wide>(1, r.height);
    Wide const sx = screen.x;
    Wide const sy = screen.y;
    Wide const x = std::clamp<Wide>(r.x, sx + hold - r.width, std::max(sx, sx + screen.width - hold));
    Wide const y = f.top > 0 ? std::clamp<Wide>(r.y, sy, std::max(sy, sy + screen.height - tall))
                             : std::clamp<Wide>(r.y, sy + 1 - r.height, std::max(sy, sy + screen.height - 1));
    return {static_cast<int>(std::clamp<Wide>(x, INT_MIN, INT_MAX)),
            static_cast<int>(std::clamp<Wide>(y, INT_MIN, INT_MAX))};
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
    switch (by) {
        case Mover::Nobody:
        case Mover::WindowManager:
            break;
        case Mover::Program:
            // Done where the window moved, or where it already stood at the corner asked. Only a frame
            // window shows where a frame landed: extents told of a window nothing holds may be claimed
            // of a frame that is not there.
            if (askedCorner_ &&
                (originOf(now.window) != originOf(before.window) || originOf(now.window) == *askedCorner_)) {
                landed(now.holder != 0 ? originOf(frameNow) : *askedCorner_);
            }
            if (sizeOf(now.window) != sizeOf(before.window)) {
                askedSize_.reset();
            }
            // Extents told of a window no frame window holds yet: its frame's corner will be where the
            // window is.
            settle(now.holder != 0
                       ? frameNow
                       : DesktopRect{now.window.x, now.window.y, frameNow.width, frameNow.height});
            break;
        case Mover::User:
            takenByUser();
            settle(frameNow);
            break;
    }
    // Nothing is asked while a button is held: the user may be dragging the frame.
    awaitingRelease_ = now.pointerHeld && placing_ == Placing::ByUser && !now.screen.isEmpty() &&
                       !graspable(frameNow, now.frame, now.screen);
    if (now.pointerHeld || now.screen.isEmpty()) {
        return {};
    }
    if (correction_) {
        return ask({std::nullopt, *std::exchange(correction_, std::nullopt)}, now, true);
    }
    bool const released = before.pointerHeld && by == Mover::Nobody;
    if (placing_ == Placing::ByUser && (by == Mover::User || released) &&
        !graspable(frameNow, now.frame, now.screen)) {
        // Left with too little on the screen to take hold of: back only as far as that.
        return ask({std::nullopt, graspableAt(frameNow, now.frame, now.screen)}, now);
    }
    if (by == Mover::WindowManager) {
        // Placed again for each frame the window manager draws while the program places it: for each
        // frame window or extents around the window; extents told of a window nothing holds, only
        // the first (they may be claimed of a frame that is not there).
        bool const newFrame = now.holder != 0 ? now.frame != before.frame || before.holder == 0
                                              : before.frame == FrameExtents{};
        if (placing_ == Placing::Centred && now.frame != FrameExtents{} && newFrame) {
            return place(now, fit_);
        }
        if (frameNow != framedRect(before.window, before.frame) &&
            heldTo(frameNow, now.screen, settled_) != originOf(frameNow) && frameNow != putBackFrom_ &&
            (putBacks_.first != frames_ || putBacks_.second < 2)) {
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
            return ask({std::nullopt, heldTo(from, now.screen, settled_)}, now);
        }
    }
    if (desktopChanged) {
        // A new screen or work area: placed afresh while the program places the window; otherwise
        // brought back only where its title bar can no longer be taken hold of.
        if (placing_ == Placing::Centred) {
            return place(now, fit_);
        }
        if (!graspable(frameNow, now.frame, placementArea(now.screen, now.workArea))) {
            return bringInside(now);
        }
    }
    return {};
}

void PlacementTracker::landed(std::pair<int, int> frameCorner) {
    std::optional<std::pair<int, int>> const asked = std::exchange(askedCorner_, std::nullopt);
    if (asked && wantedCorner_ && frameCorner != *wantedCorner_ && !corrected_) {
        // The frame landed off the corner wanted (a manager that puts its border there, or the
        // window itself): asked once more, by the difference.
        correction_ = std::pair{asked->first + wantedCorner_->first - frameCorner.first,
                                asked->second + wantedCorner_->second - frameCorner.second};
    }
}

void PlacementTracker::takenByUser() {
    placing_ = Placing::ByUser;
    fit_ = false;
    askedCorner_.reset();
    correction_.reset();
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

PlacementAnswer PlacementTracker::ask(PlacementAnswer answer, PlacementNews const& now, bool correcting) {
    // Only what differs from what the window has is asked for.
    if (answer.size == sizeOf(now.window)) {
        answer.size.reset();
    }
    if (!correcting && answer.corner == originOf(framedRect(now.window, now.frame))) {
        answer.corner.reset();
    }
    if (answer.size) {
        askedSize_ = answer.size;
    }
    if (answer.corner) {
        if (!correcting) {
            wantedCorner_ = answer.corner;
        }
        corrected_ = correcting;
        askedCorner_ = answer.corner;
    }
    return answer;
}

}  // namespace qm
