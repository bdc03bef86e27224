// The input half of UI: entry points, routing, hover, capture, outside drags and Tab.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ui/core/collect_tab_items.h"
#include "ui/core/find_hovered.h"
#include "ui/core/focus_event.h"
#include "ui/core/key_codes.h"
#include "ui/core/key_event.h"
#include "ui/core/meta_mode_payload.h"
#include "ui/core/mouse_event.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/core/ui_window.h"

namespace qm {

namespace {

using Ptr = boost::shared_ptr<UIComponent>;

// How far the pointer may stray from a locked position before it is moved back, in device pixels.
constexpr float kLockSlack = 0.01f;

// A null payload rejects nothing, and a component that is not payload-filtered is never rejected.
// Outside a drag the senders here pass emptyPayload instead of null, so a filtered component's
// styles are tested then too.
bool rejectedByPayload(const UIComponent& component, const MetaModePayload* payload) {
    return component.isPayloadFiltered() && payload != nullptr && !payload->accepts(component.styles());
}

// The path runs from the target up to the top of the tree, so walking it backwards gives the
// capture order. Its strong references keep the components alive, and the route fixed, while
// handlers change the tree. A null target gives an empty path.
std::vector<Ptr> ancestry(const Ptr& target) {
    std::vector<Ptr> path;
    for (Ptr at = target; at; at = at->parent()) {
        path.push_back(at);
    }
    return path;
}

}  // namespace

// --- Brackets ---

void UI::beginInput() {
    // Only the step from 0 to 1 emits; a nested bracket going from 1 to 2 is silent. The count is
    // raised before the slots run, so input begun inside a slot counts as nested.
    if (inputDepth_++ == 0) {
        inputBegan.emit(*this);
    }
}

void UI::endInput() {
    // An unmatched call does nothing, so the depth cannot drop below 0. The count is already 0
    // while the slots run, so input begun by one of them opens a new outermost bracket.
    if (inputDepth_ > 0 && --inputDepth_ == 0) {
        inputEnded.emit(*this);
    }
}

// --- Mouse entry points ---

bool UI::dispatchMouseMove(float x, float y, float dx, float dy) {
    return withInput([&] {
        // Arguments come in device pixels, while mousePosition_ is kept in UI units. With a scale_
        // of 1.5 and a backingScale_ of 2, s is 3 and x = 300 is stored as 100.
        const float s = scale_ * backingScale_;
        const boost::shared_ptr<UIWindow> window = window_.lock();
        const float heldX = mousePosition_.x * s;
        const float heldY = mousePosition_.y * s;
        // This branch is for windows that cannot lock the cursor themselves. With s = 2 and a held
        // x of 100, a pointer reported at 205 is warped back to 200, yet the event still carries
        // the movement it was given in dx.
        if (cursorLocked_ && window && !window->canLockCursor() &&
            (std::fabs(x - heldX) > kLockSlack || std::fabs(y - heldY) > kLockSlack)) {
            // Put the pointer back where the capture holds it; the window says where it landed.
            float wx = heldX;
            float wy = heldY;
            window->warpMouse(&wx, &wy);
            mousePosition_ = {wx / s, wy / s};
        } else {
            mousePosition_ = {x / s, y / s};
        }
        // Hover is brought up to date first because routeMouse falls back to hovered_ when nothing
        // is captured.
        updateHover();
        return routeMouse(MouseEvent::kMove, MouseEvent::kNoButton, {dx / s, dy / s});
    });
}

bool UI::dispatchMouseMoveTo(float x, float y) {
    const float s = scale_ * backingScale_;
    // The stored position is turned back into device pixels before subtracting. With s = 2 and a
    // stored x of 50, a move to 110 gives dx = 10, which reaches handlers as 5.
    return dispatchMouseMove(x, y, x - mousePosition_.x * s, y - mousePosition_.y * s);
}

bool UI::dispatchMouseDown(std::int32_t button) {
    return withInput([&] {
        // The tree may have changed since the last move, so the component under the pointer is
        // looked up again before the press is routed.
        updateHover();
        return routeMouse(MouseEvent::kButtonDown, button, {});
    });
}

bool UI::dispatchDoubleClick(std::int32_t button) {
    return withInput([&] {
        updateHover();
        return routeMouse(MouseEvent::kDoubleClick, button, {});
    });
}

bool UI::dispatchMouseUp(std::int32_t button) {
    return withInput([&] {
        updateHover();
        return routeMouse(MouseEvent::kButtonUp, button, {});
    });
}

bool UI::dispatchWheel(bool inverted, gfx::Point delta) {
    return withInput([&] {
        updateHover();
        // Unlike move deltas, the wheel delta is passed on without dividing by the scale.
        return routeMouse(MouseEvent::kWheel, MouseEvent::kNoButton, delta, inverted);
    });
}

void UI::dispatchMouseExit() {
    withInput([&] {
        if (const Ptr old = hovered_.lock()) {
            // Hover is cleared and the style slot disconnected before the leave event, so its
            // handlers find nothing hovered and their style changes no longer set the cursor.
            hovered_.reset();
            old->stylesChanged.disconnect(ownerToken());
            // Held for the event's life: a handler may end the drag meanwhile.
            const boost::shared_ptr<MetaModePayload> held = payload_;
            sendMouse(old, MouseEvent::kLeave, held.get());
            hoverChanged.emit(nullptr);
        }
        // A live capture keeps the last position, since captured events still report it and a
        // locked cursor is held there.
        if (!captured_.lock()) {
            mousePosition_ = {-1, -1};
        }
        return false;
    });
}

bool UI::routeMouse(std::int32_t kind, std::int32_t button, gfx::Point delta, bool inverted) {
    // This reference keeps the payload alive for the whole routing, even if a handler calls
    // endDrag and clears payload_.
    const boost::shared_ptr<MetaModePayload> held = payload_;
    MouseEvent event(kind, pointerSource_, button, modifiers_, held ? held.get() : &emptyPayload,
                     mousePosition_, delta, inverted);
    // Capture comes before hover. With neither, the event goes straight to the window-level signal
    // for its kind, whose slots can still mark it handled and so decide the result.
    Ptr target = captured_.lock();
    if (!target) {
        target = hovered_.lock();
    }
    if (!target) {
        unhandledMouse[std::size_t(kind)].emit(event);
        return event.handled;
    }
    dispatchMouseEvent(target, event);
    return event.handled;
}

void UI::sendMouse(const Ptr& target, std::int32_t kind, const MetaModePayload* payload) {
    MouseEvent event(kind, pointerSource_, MouseEvent::kNoButton, modifiers_,
                     payload ? payload : &emptyPayload, mousePosition_);
    dispatchMouseEvent(target, event);
}

// --- Outside drags ---

boost::shared_ptr<UIComponent> UI::dragHoverTarget() const {
    Ptr hovered = hovered_.lock();
    const Ptr captured = captured_.lock();
    // A capture held by any component other than the hovered one hides the hover from the drag,
    // even when the hovered one is a descendant of the captured one.
    if (captured && captured != hovered) {
        return nullptr;
    }
    return hovered;
}

void UI::beginDrag(const MetaModePayload& payload) {
    if (payload_) {
        endDrag();
    }
    // The drag works on its own copy, so the caller's payload need not outlive this call. The
    // second reference below keeps it alive if a slot ends the drag.
    payload_ = boost::make_shared<MetaModePayload>(payload);
    const boost::shared_ptr<MetaModePayload> began = payload_;
    dragPayloadBegan.emit(began);
    if (const Ptr h = dragHoverTarget()) {
        // The component sees the plain pointer leave, hence no payload, although hovered_ stays as
        // it is. payload_ is already set, so the cursor chosen next is the drag one.
        sendMouse(h, MouseEvent::kLeave, nullptr);
        applyHoverCursor(*h);
    }
}

void UI::endDrag() {
    if (!payload_) {
        return;
    }
    const Ptr h = dragHoverTarget();
    if (h) {
        // Mirrors the leave sent by beginDrag: the plain pointer enters again. payload_ is cleared
        // only afterwards, and the cursor must be chosen after that or the drag style would still
        // apply.
        sendMouse(h, MouseEvent::kEnter, nullptr);
    }
    const boost::shared_ptr<MetaModePayload> ended = std::exchange(payload_, nullptr);
    if (h) {
        applyHoverCursor(*h);
    }
    dragPayloadEnded.emit(ended);
}

// --- Keys ---

bool UI::dispatchModifiers(KeyModifiers modifiers) {
    if (modifiers == modifiers_) {
        return false;
    }
    return withInput([&] {
        // Stored before anything is emitted, so slots that send further events already use the new
        // modifiers.
        modifiers_ = modifiers;
        modifiersChanged.emit(modifiers_);
        KeyEvent event = KeyEvent::makeModifiers(modifiers);
        return routeKey(event);
    });
}

bool UI::dispatchKeyDown(std::int32_t key) {
    return withInput([&] {
        KeyEvent event = KeyEvent::makeKeyDown(modifiers_, key);
        // A captured component gets the key alone: neither the focused component nor Tab movement
        // is tried afterwards.
        if (const Ptr captured = captured_.lock()) {
            dispatchKeyEvent(captured, event);
            return event.handled;
        }
        dispatchKeyEvent(focused_.lock(), event);
        // Tab moves focus only if no handler took the key. A successful move reports the key as
        // used although event.handled stays false.
        if (!event.handled && key == keys::Tab) {
            const bool forward = !event.modifiers().isShift();
            if (moveFocusByTab(forward)) {
                return true;
            }
        }
        return event.handled;
    });
}

bool UI::dispatchKeyUp(std::int32_t key) {
    return withInput([&] {
        KeyEvent event = KeyEvent::makeKeyUp(modifiers_, key);
        return routeKey(event);
    });
}

bool UI::dispatchText(std::int32_t character) {
    return withInput([&] {
        KeyEvent event = KeyEvent::makeCharacter(modifiers_, character);
        return routeKey(event);
    });
}

bool UI::routeKey(KeyEvent& event) {
    Ptr target = captured_.lock();
    if (!target) {
        target = focused_.lock();
    }
    dispatchKeyEvent(target, event);
    return event.handled;
}

void UI::gainKeyFocus() {
    keyFocus_ = true;
    keyFocusGained.emit(*this);
}

void UI::loseKeyFocus() {
    keyFocus_ = false;
    keyFocusLost.emit(*this);
}

// --- Capture ---

void UI::setCapture(const boost::shared_ptr<UIComponent>& component, bool lockCursor) {
    // The previous holder is released first, so it gets its capture-lost event and any cursor lock
    // is undone before the new state is written.
    if (captured_.lock()) {
        releaseCapture();
    }
    const bool lock = lockCursor && pointerSource_ == MouseEvent::kMouse;
    captured_ = component;
    cursorLocked_ = lock;
    captureChanged.emit(component.get(), lock);
    const boost::shared_ptr<UIWindow> window = window_.lock();
    if (lock && window) {
        window->hideCursor();
        // If the window cannot lock, the cursor is only hidden here and dispatchMouseMove holds it
        // in place by warping.
        if (window->canLockCursor()) {
            window->setCursorLock(true);
        }
    }
}

void UI::releaseCapture() {
    withInput([&] {
        // The lock is undone separately from the component, so the cursor comes back even when the
        // captured component no longer exists.
        const bool wasLocked = cursorLocked_;
        const boost::shared_ptr<UIWindow> window = window_.lock();
        if (wasLocked && window) {
            window->showCursor();
            if (window->canLockCursor()) {
                window->setCursorLock(false);
            }
        }
        cursorLocked_ = false;
        if (const Ptr captured = captured_.lock()) {
            // Cleared before the event, so a handler that calls releaseCapture again does not
            // cause a second capture-lost event.
            captured_.reset();
            sendMouse(captured, MouseEvent::kCaptureLost, nullptr);
        }
        captureChanged.emit(nullptr, wasLocked);
        return false;
    });
}

// --- Hover ---

boost::shared_ptr<UIComponent> UI::findComponentAt(gfx::Point point, bool mouseEnabledOnly) {
    Ptr found;
    FindHovered finder(point, &found, mouseEnabledOnly);
    traverse({0, 0}, root_, finder, true);
    return found;
}

void UI::updateHover() {
    Ptr found = findComponentAt(mousePosition_, true);
    const Ptr captured = captured_.lock();
    // During a capture, a component outside the captured subtree counts as no hover at all.
    if (captured && found && !found->isDescendantOf(captured, true)) {
        found = nullptr;
    }
    const Ptr old = hovered_.lock();
    if (found == old) {
        hoverDirty_ = false;
        return;
    }
    const boost::shared_ptr<MetaModePayload> held = payload_;
    if (old) {
        // The old component is still in hovered_ while its leave handlers run, but its style
        // changes no longer reach the cursor.
        old->stylesChanged.disconnect(ownerToken());
        sendMouse(old, MouseEvent::kLeave, held.get());
    }
    hovered_ = found;
    if (found) {
        sendMouse(found, MouseEvent::kEnter, held.get());
        // Connected after the enter event; the single call below picks up whatever styles the
        // enter handlers changed.
        found->stylesChanged.connect(ownerToken(), [this](UIComponent& c) { applyHoverCursor(c); });
        applyHoverCursor(*found);
    }
    hoverChanged.emit(found.get());
    hoverDirty_ = false;
}

void UI::applyHoverCursor(UIComponent& component) {
    const StyleCollection& styles = component.styles();
    MouseCursor cursor = MouseCursor::getSystemCursor(SystemMouseCursor::Arrow);
    // During a drag only the drag cursor style counts: without one the arrow is used, not the
    // component's ordinary cursor.
    if (payload_) {
        if (const auto* style = styles.find<styles::MetaModeMouseCursor>()) {
            cursor = style->value();
        }
    } else if (const auto* style = styles.find<styles::MouseCursor>()) {
        cursor = style->value();
    }
    cursorChanged.emit(cursor);
}

// --- Focus and Tab ---

void UI::setFocus(const boost::shared_ptr<UIComponent>& component) {
    const Ptr old = focused_.lock();
    if (old == component) {
        return;
    }
    // The lost event goes out while focused_ still names the old component, the gained event once
    // it names the new one. A null component just clears the focus.
    if (old) {
        FocusEvent lost(FocusEvent::kLost);
        dispatchFocusEvent(old, lost);
    }
    focused_ = component;
    if (component) {
        FocusEvent gained(FocusEvent::kGained);
        dispatchFocusEvent(component, gained);
    }
    focusChanged.emit(component.get());
}

boost::shared_ptr<UIComponent> UI::moveFocusByTab(bool forward) {
    const Ptr focused = focused_.lock();
    if (!focused) {
        return nullptr;
    }
    Ptr current;
    std::int32_t currentIndex = -1;
    Ptr scope;
    // Climbs from the focused component to the nearest tab scope, noting the first tab stop met.
    // The scope itself can be that stop, as it is tested before the loop ends. Without a stop,
    // currentIndex stays -1.
    for (Ptr at = focused; at; at = at->parent()) {
        if (!current && at->isFocusable() && at->tabIndex() != -1) {
            current = at;
            currentIndex = at->tabIndex();
        }
        if (at->isTabScope()) {
            scope = at;
            break;
        }
    }
    if (!scope) {
        return nullptr;
    }
    std::vector<Ptr> items;
    CollectTabItems collector(&items);
    traverse({0, 0}, scope, collector, false);
    if (forward) {
        // The stable sort keeps equal indices in collected order; going backward, the reversal
        // first makes ties run the other way. For A(0), B(1), C(1), D(2), forward from B finds C
        // as the neighbour with the same index, and backward from C finds B.
        std::stable_sort(items.begin(), items.end(),
                         [](const Ptr& a, const Ptr& b) { return a->tabIndex() < b->tabIndex(); });
    } else {
        std::reverse(items.begin(), items.end());
        std::stable_sort(items.begin(), items.end(),
                         [](const Ptr& a, const Ptr& b) { return a->tabIndex() > b->tabIndex(); });
    }
    Ptr choice;
    for (std::size_t i = 0; i < items.size() && !choice; ++i) {
        const std::int32_t index = items[i]->tabIndex();
        const bool beyond = forward ? index > currentIndex : index < currentIndex;
        const bool next = index == currentIndex && current && i > 0 && items[i - 1] == current;
        if (beyond || next) {
            choice = items[i];
        }
    }
    // Past the end it wraps: forward from D gives A, backward from A gives D. A lone item is
    // chosen again, and setFocus ignores it if it already has the focus.
    if (!choice && !items.empty()) {
        choice = items.front();
    }
    if (!choice) {
        return nullptr;
    }
    setFocus(choice);
    return choice;
}

// --- Routing ---

void UI::dispatchMouseEvent(const boost::shared_ptr<UIComponent>& target, MouseEvent& event) {
    struct Entry {
        Ptr component;
        gfx::Point local;
    };
    event.target = target;
    std::vector<Entry> path;
    // Each step up adds the component's position. For an event at (50, 40) and a target at (30,
    // 20) in the window, local is (20, 20); a target position of (10, 5) makes it (30, 25) in the
    // parent. Rejected components are left out of the path, but their offset still counts.
    gfx::Point local = event.position() - target->windowRect().topLeft();
    for (Ptr at = target; at; at = at->parent()) {
        if (!rejectedByPayload(*at, event.payload())) {
            path.push_back({at, local});
        }
        local = local + at->position();
    }
    const auto kind = std::size_t(event.kind());
    for (auto at = path.rbegin(); at != path.rend() && !event.handled; ++at) {
        event.setLocalPosition(at->local);
        event.currentTarget = at->component;
        at->component->mouseEvents(int(kind), UIComponent::kCapturePhase).emit(event);
    }
    if (!event.handled) {
        bool focusDecided = false;
        // The walk goes on after a handler takes the event, because a press must still find which
        // component gets the focus.
        for (const Entry& entry : path) {
            if (!event.handled) {
                event.setLocalPosition(entry.local);
                event.currentTarget = entry.component;
                entry.component->mouseEvents(int(kind), UIComponent::kBubblePhase).emit(event);
            }
            // Tested before focusability, so a consuming component ends the search without taking
            // the focus itself.
            if (entry.component->consumesMouse()) {
                focusDecided = true;
            }
            if (!focusDecided && event.kind() == MouseEvent::kButtonDown && entry.component->isFocusable() &&
                entry.component->isMouseEnabled()) {
                setFocus(entry.component);
                focusDecided = true;
            }
            if (focusDecided && event.handled) {
                break;
            }
        }
        if (!event.handled) {
            event.currentTarget = nullptr;
            unhandledMouse[kind].emit(event);
        }
        if (focusDecided) {
            return;
        }
    }
    // Reached when no component on the path settled the focus, and also when a capture-phase
    // handler took the event.
    if (event.kind() == MouseEvent::kButtonDown) {
        setFocus(root_);
    }
}

void UI::dispatchKeyEvent(const boost::shared_ptr<UIComponent>& target, KeyEvent& event) {
    event.target = target;
    // With no target the path is empty, both loops are skipped and the event goes directly to
    // unhandledKey.
    const std::vector<Ptr> path = ancestry(target);
    for (auto at = path.rbegin(); at != path.rend() && !event.handled; ++at) {
        event.currentTarget = *at;
        (*at)->keyEvents(event.type(), UIComponent::kCapturePhase).emit(event);
    }
    for (auto at = path.begin(); at != path.end() && !event.handled; ++at) {
        event.currentTarget = *at;
        (*at)->keyEvents(event.type(), UIComponent::kBubblePhase).emit(event);
    }
    if (!event.handled) {
        event.currentTarget = nullptr;
        unhandledKey[std::size_t(event.type())].emit(event);
    }
}

void UI::dispatchFocusEvent(const boost::shared_ptr<UIComponent>& target, FocusEvent& event) {
    event.target = target;
    // Same order as for keys, top to target and back, but an unhandled focus event has no
    // window-level signal to fall back on.
    const std::vector<Ptr> path = ancestry(target);
    for (auto at = path.rbegin(); at != path.rend() && !event.handled; ++at) {
        event.currentTarget = *at;
        (*at)->focusEvents(event.type(), UIComponent::kCapturePhase).emit(event);
    }
    for (auto at = path.begin(); at != path.end() && !event.handled; ++at) {
        event.currentTarget = *at;
        (*at)->focusEvents(event.type(), UIComponent::kBubblePhase).emit(event);
    }
}

}  // namespace qm
