// UI: the toolkit object behind one window or pop-up. It owns the root of the component tree, holds
// the window-wide state (scale, backing scale, dirty region, the components waiting for an update
// pass or a tick, the hovered, captured and focused components, pointer and modifiers), runs the
// update pass and the frame step, and routes the window's input through the tree. Main thread
// only; handlers running inside a pass or a dispatch may queue updates, ticks and input freely.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include <boost/shared_ptr.hpp>
#include <boost/smart_ptr/enable_shared_from_raw.hpp>
#include <boost/weak_ptr.hpp>

#include "sdk/src/common/util/event_slot.h"
#include "ui/core/key_modifiers.h"
#include "ui/core/mouse_cursor.h"
#include "ui/gfx/irect.h"
#include "ui/gfx/isize.h"
#include "ui/gfx/point.h"
#include "ui/gfx/rect.h"
#include "ui/gfx/region.h"
#include "ui/gfx/size.h"

namespace qm {

namespace gfx {
class Canvas;
}

class UIComponent;
class UIRoot;
class UIWindow;
struct FocusEvent;
struct KeyEvent;
struct MetaModePayload;
struct MouseEvent;

class UI : public boost::enable_shared_from_raw {
  public:
    // Update cycles of one pass; what is still pending after them waits for the next pass.
    static constexpr int kMaxUpdateCycles = 149;

    // An outside drag entered the window, or ended.
    EventSlot<boost::shared_ptr<MetaModePayload>> dragPayloadBegan;
    EventSlot<boost::shared_ptr<MetaModePayload>> dragPayloadEnded;
    // The tree's size in device pixels changed.
    EventSlot<const gfx::Size&> pixelSizeChanged;
    // The update pass hands over the region of device pixels to redraw.
    EventSlot<const gfx::Region&> needsRedraw;
    // The captured component (null after a release) and whether the pointer is hidden for it.
    EventSlot<UIComponent*, bool> captureChanged;
    // The hovered component (null for none).
    EventSlot<UIComponent*> hoverChanged;
    // The cursor the window should show.
    EventSlot<MouseCursor> cursorChanged;
    // The window's view took or lost the keyboard.
    EventSlot<UI&> keyFocusGained;
    EventSlot<UI&> keyFocusLost;
    EventSlot<UI&> frameDone;
    EventSlot<UI&> scaleChanged;
    EventSlot<UI&> backingScaleChanged;
    // After either scale changed.
    EventSlot<UI&> effectiveScaleChanged;
    // The focused component (null for none).
    EventSlot<UIComponent*> focusChanged;
    EventSlot<const KeyModifiers&> modifiersChanged;
    EventSlot<UI&, boost::shared_ptr<UIWindow>> windowChanged;
    // The outermost input entry point began, or returned.
    EventSlot<UI&> inputBegan;
    EventSlot<UI&> inputEnded;
    // The first component was queued for an update pass: the window arranges one.
    EventSlot<> updateRequested;
    // The first component asked for a tick: the window arms its frame timer.
    EventSlot<> tickRequested;
    // The dirty region stopped being empty: the window arranges a pass that hands it over.
    EventSlot<> redrawRequested;

    // Events that no component handled, by mouse kind and by key type.
    std::array<EventSlot<MouseEvent&>, 8> unhandledMouse;
    std::array<EventSlot<KeyEvent&>, 4> unhandledKey;

    // Makes the root (fixed at 100 x 100, payload filtering off), attached from the start.
    UI();
    UI(const UI&) = delete;
    UI& operator=(const UI&) = delete;
    virtual ~UI();

    const boost::shared_ptr<UIRoot>& root() const { return root_; }

    // Binds the window that shows this UI; empty when it closes. The old window shows the pointer
    // again when a capture had hidden it.
    void setWindow(const boost::shared_ptr<UIWindow>& window);
    boost::shared_ptr<UIWindow> window() const { return window_.lock(); }

    // --- Update pass ---
    // Queues a component for change processing and for afterUpdate.
    void requestUpdate(const boost::weak_ptr<UIComponent>& component);
    // The update pass: change processing, root size synchronisation, the hover when it may have
    // changed, and the hand-over of the dirty region. Calls made while it runs do nothing. When a
    // component throws, the pass still completes and then throws the first failure.
    void processPendingUpdates();
    // Change processing: at most kMaxUpdateCycles cycles, then afterUpdate on every queued component;
    // a component that throws does not stop the others, and the first failure is thrown at the end.
    void runUpdatePasses();
    void markHoverDirty() { hoverDirty_ = true; }
    bool hoverDirty() const { return hoverDirty_; }
    bool isUpdating() const { return updating_; }
    void syncRootSize();
    // The root's size in device pixels, exact and rounded.
    gfx::Size rootSize();
    gfx::ISize pixelSize();
    // Adds a rectangle in UI units (the root's top-left is the origin) to the dirty region.
    void invalidateRect(const gfx::Rect& rect);
    // Adds device pixels to the dirty region.
    void invalidateRegion(const gfx::IRect& rect);
    void invalidateRegion(const gfx::Region& region);
    const gfx::Region& dirtyRegion() const { return dirtyRegion_; }

    // --- Render pass ---
    // Draws the tree inside a region of device pixels, which is cleared to transparent first; the
    // canvas is left untouched when the region is empty.
    void render(gfx::Canvas& canvas, const gfx::Region& deviceRegion);

    // --- Frame step ---
    // Ticks every component that asked for a tick since the last frame; dt in seconds.
    void frame(float dt);
    float frameInterval() const { return frameInterval_; }
    // Asks for one tick of the component at the next frame.
    void addAnimating(const boost::weak_ptr<UIComponent>& component);
    // Withdraws a request; an expired pointer removes one entry of a component that has died.
    void removeAnimating(const boost::weak_ptr<UIComponent>& component);

    // --- Scale ---
    // Values that are not positive and finite are ignored.
    void setScale(float scale);
    void setBackingScale(float scale);
    float scale() const { return scale_; }
    float backingScale() const { return backingScale_; }
    gfx::Point mousePosition() const { return mousePosition_; }

    // --- Input entry points (positions and move deltas in device pixels) ---
    // Each routes its event between beginInput and endInput and answers whether it was handled.
    // Handlers' exceptions pass through with the bracket closed.
    // 0 mouse, 1 tablet; set before each mouse entry point.
    void setPointerSource(std::int32_t source) { pointerSource_ = source; }
    std::int32_t pointerSource() const { return pointerSource_; }
    bool dispatchMouseMove(float x, float y, float dx, float dy);
    // The move's delta is taken from the stored position.
    bool dispatchMouseMoveTo(float x, float y);
    bool dispatchMouseDown(std::int32_t button);
    bool dispatchDoubleClick(std::int32_t button);
    bool dispatchMouseUp(std::int32_t button);
    // The delta is passed on unscaled.
    bool dispatchWheel(bool inverted, gfx::Point delta);
    // The pointer left the window.
    void dispatchMouseExit();
    // An outside drag entered the window; a drag in progress ends first.
    void beginDrag(const MetaModePayload& payload);
    void endDrag();
    const boost::shared_ptr<MetaModePayload>& payload() const { return payload_; }
    // Unchanged modifiers answer false and route nothing.
    bool dispatchModifiers(KeyModifiers modifiers);
    KeyModifiers modifiers() const { return modifiers_; }
    // An unhandled Tab moves the focus within its tab scope, unless a component holds the capture.
    bool dispatchKeyDown(std::int32_t key);
    bool dispatchKeyUp(std::int32_t key);
    // A UTF-32 character.
    bool dispatchText(std::int32_t character);
    // The window's view took or lost the keyboard; the focus stays where it is.
    void gainKeyFocus();
    void loseKeyFocus();
    bool hasKeyFocus() const { return keyFocus_; }
    // Nesting brackets of the entry points: inputBegan and inputEnded mark the outermost pair.
    void beginInput();
    void endInput();
    std::int32_t inputDepth() const { return inputDepth_; }

    // --- Capture ---
    // Every mouse and key event goes to the component until the release. lockCursor hides the
    // pointer and keeps it in place while deltas arrive (never for a tablet).
    void setCapture(const boost::shared_ptr<UIComponent>& component, bool lockCursor);
    void releaseCapture();
    boost::shared_ptr<UIComponent> captured() const { return captured_.lock(); }
    bool cursorLocked() const { return cursorLocked_; }

    // --- Hover ---
    // Recomputes the hovered component, within the captured subtree while a capture lasts.
    void updateHover();
    boost::shared_ptr<UIComponent> hovered() const { return hovered_.lock(); }
    // The front-most, deepest component under a point in UI units.
    boost::shared_ptr<UIComponent> findComponentAt(gfx::Point point, bool mouseEnabledOnly);
    // Announces the component's cursor: its drag cursor during an outside drag.
    void applyHoverCursor(UIComponent& component);

    // --- Focus ---
    // Moves the focus, routing "lost" to the old and "gained" to the new component.
    void setFocus(const boost::shared_ptr<UIComponent>& component);
    boost::shared_ptr<UIComponent> focused() const { return focused_.lock(); }
    // Focuses the next (or previous) candidate of the focused component's nearest tab scope, wrapping
    // around; empty when nothing changed.
    boost::shared_ptr<UIComponent> moveFocusByTab(bool forward);

    // --- Routing ---
    // Capture slots from the root down to the target, then, while not handled, bubble slots from the
    // target up; a press moves the focus on the way. Unhandled events reach unhandledMouse.
    void dispatchMouseEvent(const boost::shared_ptr<UIComponent>& target, MouseEvent& event);
    // As above without positions, filtering or focus; unhandled events reach unhandledKey, also
    // without a target.
    void dispatchKeyEvent(const boost::shared_ptr<UIComponent>& target, KeyEvent& event);
    void dispatchFocusEvent(const boost::shared_ptr<UIComponent>& target, FocusEvent& event);

  protected:
    // In UI units; (-1, -1) while the pointer is outside.
    gfx::Point mousePosition_{-1, -1};

  private:
    // Each component at most once; entries whose component died are skipped.
    using ComponentSet = std::unordered_map<const UIComponent*, boost::weak_ptr<UIComponent>>;

    static void insert(ComponentSet& set, const boost::weak_ptr<UIComponent>& component);

    // Runs body between beginInput and endInput, closing the bracket when it throws too.
    template <class F>
    bool withInput(F&& body);
    // Routes an event of the kind to the captured, else the hovered component, else to unhandledMouse.
    bool routeMouse(std::int32_t kind, std::int32_t button, gfx::Point delta, bool inverted = false);
    // Sends an event of the kind to one component, with the given payload (null for none).
    void sendMouse(const boost::shared_ptr<UIComponent>& target, std::int32_t kind,
                   const MetaModePayload* payload);
    bool routeKey(KeyEvent& event);
    // The hovered component, unless another one holds the capture.
    boost::shared_ptr<UIComponent> dragHoverTarget() const;
    boost::shared_ptr<const void> ownerToken() { return boost::shared_from_raw(this); }

    gfx::Size exactPixelSize_{-1, -1};
    gfx::ISize wholePixelSize_{-1, -1};
    boost::weak_ptr<UIWindow> window_;
    gfx::Region dirtyRegion_;
    std::int32_t pointerSource_ = 0;
    KeyModifiers modifiers_;
    float frameInterval_ = 0;
    boost::weak_ptr<UIComponent> hovered_;
    boost::weak_ptr<UIComponent> captured_;
    boost::weak_ptr<UIComponent> focused_;
    boost::shared_ptr<MetaModePayload> payload_;
    std::int32_t inputDepth_ = 0;
    float scale_ = 1.0f;
    float backingScale_ = 1.0f;
    ComponentSet pendingUpdates_;
    ComponentSet updatedComponents_;
    ComponentSet tickRequests_;
    bool hoverDirty_ = false;
    bool cursorLocked_ = false;
    bool keyFocus_ = false;
    bool updating_ = false;
    // Last, so that the tree goes first while the rest of the state is still intact.
    boost::shared_ptr<UIRoot> root_;
};

template <class F>
bool UI::withInput(F&& body) {
    beginInput();
    bool handled = false;
    try {
        handled = body();
    } catch (...) {
        endInput();
        throw;
    }
    endInput();
    return handled;
}

}  // namespace qm
