// UI: the toolkit object behind one window or pop-up. It owns the root of the component tree, holds
// the window-wide state (scale, backing scale, dirty region, the components waiting for an update
// pass or a tick, the focused component) and runs the update pass and the frame step. Main thread
// only; handlers running inside a pass may queue updates and ticks freely.
#pragma once

#include <cstdint>
#include <unordered_map>

#include <boost/shared_ptr.hpp>
#include <boost/smart_ptr/enable_shared_from_raw.hpp>
#include <boost/weak_ptr.hpp>

#include "sdk/src/common/util/event_slot.h"
#include "ui/gfx/irect.h"
#include "ui/gfx/isize.h"
#include "ui/gfx/point.h"
#include "ui/gfx/rect.h"
#include "ui/gfx/region.h"
#include "ui/gfx/size.h"

namespace qm {

class UIComponent;
class UIRoot;
class UIWindow;
struct FocusEvent;

class UI : public boost::enable_shared_from_raw {
  public:
    // Update cycles of one pass; what is still pending after them waits for the next pass.
    static constexpr int kMaxUpdateCycles = 149;

    // The tree's size in device pixels changed.
    EventSlot<const gfx::Size&> pixelSizeChanged;
    // The update pass hands over the region of device pixels to redraw.
    EventSlot<const gfx::Region&> needsRedraw;
    EventSlot<UI&> frameDone;
    EventSlot<UI&> scaleChanged;
    EventSlot<UI&> backingScaleChanged;
    // After either scale changed.
    EventSlot<UI&> effectiveScaleChanged;
    // The focused component (null for none).
    EventSlot<UIComponent*> focusChanged;
    EventSlot<UI&, boost::shared_ptr<UIWindow>> windowChanged;
    // The first component was queued for an update pass: the window arranges one.
    EventSlot<> updateRequested;
    // The first component asked for a tick: the window arms its frame timer.
    EventSlot<> tickRequested;

    // Makes the root (fixed at 100 x 100, payload filtering off), attached from the start.
    UI();
    UI(const UI&) = delete;
    UI& operator=(const UI&) = delete;
    virtual ~UI();

    const boost::shared_ptr<UIRoot>& root() const { return root_; }

    // Binds the window that shows this UI; empty when it closes.
    void setWindow(const boost::shared_ptr<UIWindow>& window);
    boost::shared_ptr<UIWindow> window() const { return window_.lock(); }

    // --- Update pass ---
    // Queues a component for change processing and for afterUpdate.
    void requestUpdate(const boost::weak_ptr<UIComponent>& component);
    // The update pass: change processing, root size synchronisation and the hand-over of the dirty
    // region. Calls made while it runs do nothing.
    void processPendingUpdates();
    // Change processing: at most kMaxUpdateCycles cycles, then afterUpdate on every queued component.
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

    // --- Focus ---
    // Moves the focus, routing "lost" to the old and "gained" to the new component.
    void setFocus(const boost::shared_ptr<UIComponent>& component);
    boost::shared_ptr<UIComponent> focused() const { return focused_.lock(); }
    // Routes a focus event along the target's ancestors: capture from the root down, then, while
    // not handled, bubble from the target up.
    void dispatchFocusEvent(const boost::shared_ptr<UIComponent>& target, FocusEvent& event);

  protected:
    // In UI units; (-1, -1) while the pointer is outside.
    gfx::Point mousePosition_{-1, -1};

  private:
    // Each component at most once; entries whose component died are skipped.
    using ComponentSet = std::unordered_map<const UIComponent*, boost::weak_ptr<UIComponent>>;

    static void insert(ComponentSet& set, const boost::weak_ptr<UIComponent>& component);

    gfx::Size exactPixelSize_{-1, -1};
    gfx::ISize wholePixelSize_{-1, -1};
    boost::weak_ptr<UIWindow> window_;
    gfx::Region dirtyRegion_;
    float frameInterval_ = 0;
    boost::weak_ptr<UIComponent> focused_;
    float scale_ = 1.0f;
    float backingScale_ = 1.0f;
    ComponentSet pendingUpdates_;
    ComponentSet updatedComponents_;
    ComponentSet tickRequests_;
    bool hoverDirty_ = false;
    bool updating_ = false;
    // Last, so that the tree goes first while the rest of the state is still intact.
    boost::shared_ptr<UIRoot> root_;
};

}  // namespace qm
