#include "ui/core/ui.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <utility>

#include "ui/core/pixel_rounding.h"
#include "ui/core/ui_root.h"
#include "ui/core/ui_window.h"

namespace qm {

namespace {

// Device coordinates are clamped to +-(2^30 - 1), well inside 32 bits, so that no width or region
// arithmetic on them can overflow.
constexpr double kDeviceLimit = 1073741823.0;

std::int32_t toDevice(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    return std::int32_t(std::clamp(v, -kDeviceLimit, kDeviceLimit));
}

// Clears a flag on every way out of a scope.
class FlagScope {
  public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& flag_;
};

}  // namespace

UI::UI() {
    root_ = boost::shared_ptr<UIRoot>(new UIRoot(boost::weak_from_raw(this)));
    root_->setFixedSize(100, 100);
    root_->setPayloadFiltered(false);
}

UI::~UI() = default;

void UI::setWindow(const boost::shared_ptr<UIWindow>& window) {
    const boost::shared_ptr<UIWindow> old = window_.lock();
    if (window && window == old) {
        return;
    }
    if (cursorLocked_ && old) {
        old->showCursor();
    }
    window_ = window;
    windowChanged.emit(*this, window);
}

void UI::insert(ComponentSet& set, const boost::weak_ptr<UIComponent>& component) {
    const boost::shared_ptr<UIComponent> alive = component.lock();
    if (alive) {
        // A dead component's address may have been reused: the live one replaces its entry.
        set.insert_or_assign(alive.get(), component);
    }
}

void UI::requestUpdate(const boost::weak_ptr<UIComponent>& component) {
    if (component.expired()) {
        return;
    }
    if (pendingUpdates_.empty()) {
        updateRequested.emit();
    }
    insert(pendingUpdates_, component);
    insert(updatedComponents_, component);
}

void UI::processPendingUpdates() {
    if (updating_) {
        return;
    }
    FlagScope updating(updating_);
    // A failure is passed on only once the pass is complete: the size, the hover and the damage of
    // everything else still reach the window.
    std::exception_ptr failure;
    try {
        runUpdatePasses();
    } catch (...) {
        failure = std::current_exception();
    }
    syncRootSize();
    if (hoverDirty_) {
        // Layout may have moved components under the pointer.
        updateHover();
    }
    if (!dirtyRegion_.isEmpty()) {
        // Taken out first: damage added by a handler waits for the next pass instead of being lost.
        const gfx::Region dirty = std::exchange(dirtyRegion_, gfx::Region());
        needsRedraw.emit(dirty);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void UI::runUpdatePasses() {
    if (pendingUpdates_.empty()) {
        return;
    }
    // A component whose update throws is passed over, not the rest of its cycle: the others were
    // taken out of the queue with it and would wait for some later change of their own.
    std::exception_ptr failure;
    const auto attempt = [&failure](auto&& step) {
        try {
            step();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    };
    for (int cycle = 0; cycle < kMaxUpdateCycles && !pendingUpdates_.empty(); ++cycle) {
        const ComponentSet batch = std::exchange(pendingUpdates_, ComponentSet());
        for (const auto& [key, weak] : batch) {
            const boost::shared_ptr<UIComponent> component = weak.lock();
            if (component && component->ui().get() == this) {
                attempt([&] { component->processChanges(); });
            }
        }
    }
    const ComponentSet updated = std::exchange(updatedComponents_, ComponentSet());
    for (const auto& [key, weak] : updated) {
        const boost::shared_ptr<UIComponent> component = weak.lock();
        if (component && component->ui().get() == this) {
            attempt([&] { component->afterUpdate(); });
        }
    }
    hoverDirty_ = true;
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void UI::syncRootSize() {
    const float s = scale_ * backingScale_;
    const gfx::Size size = root_->size();
    const float w = size.width * s;
    const float h = size.height * s;
    if (std::fabs(exactPixelSize_.width - w) <= 0.00001f &&
        std::fabs(exactPixelSize_.height - h) <= 0.00001f) {
        return;
    }
    exactPixelSize_ = {w, h};
    wholePixelSize_ = {toDevice(roundHalfAwayFromZero(w)), toDevice(roundHalfAwayFromZero(h))};
    pixelSizeChanged.emit(exactPixelSize_);
}

gfx::Size UI::rootSize() {
    syncRootSize();
    return exactPixelSize_;
}

gfx::ISize UI::pixelSize() {
    syncRootSize();
    return wholePixelSize_;
}

void UI::invalidateRect(const gfx::Rect& rect) {
    const float s = scale_ * backingScale_;
    const float edges[4] = {std::trunc(rect.left * s), std::trunc(rect.top * s), std::ceil(rect.right * s),
                            std::ceil(rect.bottom * s)};
    if (std::any_of(std::begin(edges), std::end(edges), [](float v) { return std::isnan(v); })) {
        return;
    }
    invalidateRegion(
        gfx::IRect::makeLTRB(toDevice(edges[0]), toDevice(edges[1]), toDevice(edges[2]), toDevice(edges[3])));
}

void UI::invalidateRegion(const gfx::IRect& rect) {
    if (!rect.isEmpty()) {
        invalidateRegion(gfx::Region(rect));
    }
}

void UI::invalidateRegion(const gfx::Region& region) {
    const bool wasClean = dirtyRegion_.isEmpty();
    dirtyRegion_.op(region, gfx::Region::Op::Union);
    if (wasClean && !dirtyRegion_.isEmpty()) {
        redrawRequested.emit();
    }
}

void UI::frame(float dt) {
    frameInterval_ = dt;
    const ComponentSet requests = std::exchange(tickRequests_, ComponentSet());
    for (const auto& [key, weak] : requests) {
        if (const boost::shared_ptr<UIComponent> component = weak.lock()) {
            component->runTick();
        }
    }
    frameDone.emit(*this);
}

void UI::addAnimating(const boost::weak_ptr<UIComponent>& component) {
    if (component.expired()) {
        return;
    }
    if (tickRequests_.empty()) {
        tickRequested.emit();
    }
    insert(tickRequests_, component);
}

void UI::removeAnimating(const boost::weak_ptr<UIComponent>& component) {
    if (const boost::shared_ptr<UIComponent> alive = component.lock()) {
        const auto at = tickRequests_.find(alive.get());
        // The entry may belong to a dead component at the same address.
        if (at != tickRequests_.end() &&
            !(at->second.owner_before(component) || component.owner_before(at->second))) {
            tickRequests_.erase(at);
        }
        return;
    }
    const auto dead = std::find_if(tickRequests_.begin(), tickRequests_.end(),
                                   [](const auto& entry) { return entry.second.expired(); });
    if (dead != tickRequests_.end()) {
        tickRequests_.erase(dead);
    }
}

void UI::setScale(float scale) {
    if (!(std::isfinite(scale) && scale > 0) || std::fabs(double(scale_) - double(scale)) <= 1e-10) {
        return;
    }
    mousePosition_ = mousePosition_ * (scale_ / scale);
    scale_ = scale;
    scaleChanged.emit(*this);
    effectiveScaleChanged.emit(*this);
}

void UI::setBackingScale(float scale) {
    if (!(std::isfinite(scale) && scale > 0) || std::fabs(double(backingScale_) - double(scale)) <= 1e-10) {
        return;
    }
    mousePosition_ = mousePosition_ * (backingScale_ / scale);
    backingScale_ = scale;
    backingScaleChanged.emit(*this);
    effectiveScaleChanged.emit(*this);
}

}  // namespace qm
