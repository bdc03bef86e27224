/*
 * Keeps the component tree and each component's tie to its UI consistent while event handlers run
 * in between. Adding or removing a child goes through setParent, which hands on styles and then
 * calls setUI; that call carries the new UI down the subtree, moving tick requests, capture and
 * focus along. Leaving a UI has two stages: prepareDetach announces it while parent and UI are
 * still set, then setUI cuts the link. Handlers may change the tree at any emit, so loops that can
 * run handlers walk a copy of the child list. Visibility, input slots and window coordinates build
 * on the same parent links.
 */
#include "ui/core/ui_component.h"

#include <stdexcept>
#include <utility>

#include "ui/core/ui.h"

namespace qm {

UIComponent::UIComponent() = default;

UIComponent::~UIComponent() {
    removeAllChildren();
}

void UIComponent::draw(gfx::Canvas& canvas) {
    drawn.emit(*this, canvas);
}

void UIComponent::tick() {
    ticked.emit(*this);
}

void UIComponent::afterUpdate() {}

UIComponent::Ptr UIComponent::sharedThis() {
    // weak_from_raw makes no new owner for a component whose owners are gone, so a call from a
    // destructor throws instead of resurrecting it.
    Ptr self = boost::weak_from_raw(this).lock();
    if (!self) {
        throw boost::bad_weak_ptr();
    }
    return self;
}

boost::shared_ptr<UI> UIComponent::ui() const {
    return ui_.lock();
}

// --- Tree ---

void UIComponent::addChild(const Ptr& child) {
    attachChild(children_.size(), child);
}

void UIComponent::insertChild(int index, const Ptr& child) {
    if (index < 0) {
        throw std::out_of_range("negative child index");
    }
    attachChild(std::size_t(index), child);
}

void UIComponent::attachChild(std::size_t index, const Ptr& given) {
    if (!given) {
        throw std::invalid_argument("no component to add");
    }
    // True when this component is the given one or lies below it. Such a link would close a ring,
    // and the walks up the parents would not end.
    if (isDescendantOf(given.get(), true)) {
        throw std::invalid_argument("a component cannot be added to itself or to one of its descendants");
    }
    // A copy: the argument may refer into a children list that changes below.
    const Ptr child = given;
    // Taken before anything changes, so a component without an owner throws with the tree still
    // intact. It also keeps this component alive while handlers run.
    const Ptr self = sharedThis();
    if (const Ptr previous = child->parent()) {
        previous->removeChild(child);
    }
    // Clamped only after the removal above, which may have shortened this very list. With children
    // A, B, C, addChild(A) arrives with index 3, the list shrinks to B, C, and A goes in at 2.
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + std::ptrdiff_t(index), child);
    invalidateBoundsCache();
    child->setParent(self);
    child->invalidatePaintedArea();
    invalidate(changeKeys::layout);
    childAdded.emit(*this, int(index), child);
}

void UIComponent::removeChild(const Ptr& given) {
    // The argument may be an element of children_, which the erase below would overwrite or
    // destroy; the copy also keeps the child alive until childRemoved has run.
    const Ptr child = given;
    const auto at = std::find(children_.begin(), children_.end(), child);
    if (at != children_.end()) {
        // Must come before the detach: afterwards the child has neither the parent chain that
        // places it in the window nor a UI to send the area to.
        child->invalidatePaintedArea();
        const int index = int(at - children_.begin());
        children_.erase(at);
        child->setParent(nullptr);
        childRemoved.emit(*this, index, child);
    }
    invalidateBoundsCache();
    invalidate(changeKeys::layout);
}

void UIComponent::removeFromParent() {
    if (const Ptr parent = parent_.lock()) {
        parent->removeChild(sharedThis());
    }
}

void UIComponent::removeAllChildren() {
    invalidatePaintedArea();
    // Taken out first, so that handlers running during the detach see a consistent list.
    const std::vector<Ptr> children = std::exchange(children_, {});
    for (const Ptr& child : children) {
        child->invalidatePaintedArea();
        child->setParent(nullptr);
    }
    invalidateBoundsCache();
    invalidate(changeKeys::layout);
}

bool UIComponent::isDescendantOf(const UIComponent* ancestor, bool inclusive) const {
    if (ancestor == nullptr) {
        return false;
    }
    if (inclusive && ancestor == this) {
        return true;
    }
    for (Ptr at = parent(); at; at = at->parent()) {
        if (at.get() == ancestor) {
            return true;
        }
    }
    return false;
}

void UIComponent::setParent(const Ptr& parent) {
    if (!parent) {
        // Runs while the parent and UI links still stand, so willDetach handlers can use both; by
        // the time setUI emits detached, both are gone.
        prepareDetach();
        parent_.reset();
        setUI(nullptr);
        return;
    }
    parent_ = parent;
    if (inheritStylesFrom(*parent)) {
        invalidate(stylesKey());
        propagateStylesToChildren();
        stylesChanged.emit(*this);
    }
    setUI(parent->ui());
    applySizeAgain();
    invalidate(changeKeys::layout);
}

bool UIComponent::inheritStylesFrom(const UIComponent& parent) {
    const std::vector<StyleKey> changed = styles_.inheritFrom(parent.styles_);
    for (StyleKey key : changed) {
        invalidate(key);
    }
    return !changed.empty();
}

void UIComponent::propagateStylesToChildren() {
    const std::vector<Ptr> children = children_;
    for (const Ptr& child : children) {
        // Descends only where a value changed; a child that took over nothing new has nothing new
        // to hand down.
        if (child->inheritStylesFrom(*this)) {
            child->invalidate(child->stylesKey());
            child->propagateStylesToChildren();
        }
    }
}

void UIComponent::setUI(const boost::shared_ptr<UI>& ui) {
    const boost::shared_ptr<UI> old = ui_.lock();
    if (old == ui) {
        return;
    }
    if (old && old->captured().get() == this) {
        // While still attached, so that whoever pressed ends the press; a capture kept by a
        // component outside the tree would take every later event of the window.
        old->releaseCapture();
    }
    // Switched before any event goes out, so handlers of detached and attached already see the new
    // UI through ui().
    ui_ = ui;
    const boost::weak_ptr<UIComponent> self = boost::weak_from_raw(this);
    if (old) {
        // Only the old UI's entry goes. tickPending_ stays set, so a request not yet served is
        // entered again below on the next attachment.
        old->removeAnimating(self);
        detachNotified_ = false;
        detached.emit(*this, old);
    }
    if (ui) {
        attached.emit(*this, ui);
        if (tickPending_) {
            ui->addAnimating(self);
        }
        // Changes recorded while detached were queued nowhere; this gets them processed.
        ui->requestUpdate(self);
    }
    const std::vector<Ptr> children = children_;
    for (const Ptr& child : children) {
        // A handler may have moved the child to another parent since the copy was made; it then
        // must not receive this component's UI.
        if (child->parent_.lock().get() == this) {
            child->setUI(ui);
        }
    }
    // The recursion above brings descendants to this same test, so focus held deeper in the
    // subtree is dropped too.
    if (old && old->focused().get() == this) {
        old->setFocus(nullptr);
    }
}

void UIComponent::prepareDetach() {
    const boost::shared_ptr<UI> ui = ui_.lock();
    if (!ui) {
        return;
    }
    if (!detachNotified_) {
        // Set before the emit, so a handler that starts another detach does not cause a second
        // willDetach. setUI clears it once the component has left the UI.
        detachNotified_ = true;
        willDetach.emit(*this, ui);
    }
    const std::vector<Ptr> children = children_;
    for (const Ptr& child : children) {
        if (child->parent_.lock().get() == this) {
            child->prepareDetach();
        }
    }
}

// --- Ticks ---

void UIComponent::requestTick() {
    if (tickPending_) {
        return;
    }
    tickPending_ = true;
    if (const boost::shared_ptr<UI> ui = ui_.lock()) {
        ui->addAnimating(sharedThis());
    }
}

void UIComponent::runTick() {
    // Cleared before the tick, so that tick() can ask for the next frame. Cleared afterwards, such
    // a request would return early in requestTick and the animation would stop.
    tickPending_ = false;
    tick();
}

// --- Visibility ---

void UIComponent::setVisible(bool visible, bool collapse) {
    setVisibility(visible ? kVisible : (collapse ? kCollapsed : kHidden));
}

void UIComponent::setVisibility(std::int32_t visibility) {
    if (visibility_ == visibility) {
        return;
    }
    visibility_ = visibility;
    // Forced, because a component that has just been hidden no longer counts as shown and its old
    // pixels would stay on screen.
    invalidatePaintedArea(true);
    invalidateParentLayout();
    notifyVisibilityChanged();
}

// Descendants are told whatever their own visibility, so a handler that needs the effective state
// has to ask isShown.
void UIComponent::notifyVisibilityChanged() {
    visibilityChanged.emit(*this);
    const std::vector<Ptr> children = children_;
    for (const Ptr& child : children) {
        child->notifyVisibilityChanged();
    }
}

// A descendant's own position is unchanged, but its windowRect shifts with this component.
void UIComponent::notifyMoved() {
    moved.emit(*this);
    const std::vector<Ptr> children = children_;
    for (const Ptr& child : children) {
        child->notifyMoved();
    }
}

bool UIComponent::isShown() const {
    if (!isVisible()) {
        return false;
    }
    for (Ptr at = parent(); at; at = at->parent()) {
        if (!at->isVisible()) {
            return false;
        }
    }
    return true;
}

void UIComponent::focus() {
    if (const boost::shared_ptr<UI> ui = ui_.lock()) {
        ui->setFocus(sharedThis());
    }
}

// --- Input slots ---

EventSlot<MouseEvent&>& UIComponent::mouseEvents(int kind, int phase) {
    if (kind < 0 || kind >= kMouseEventKinds || (phase != kBubblePhase && phase != kCapturePhase)) {
        throw std::out_of_range("no such mouse event slot");
    }
    // Each kind owns two neighbouring slots, bubble then capture: kind 3 in the capture phase is
    // slot 7. Without the check above, kind 0 with phase 2 would reach the bubble slot of kind 1.
    return mouseEvents_[std::size_t(kind * 2 + phase)];
}

EventSlot<KeyEvent&>& UIComponent::keyEvents(int type, int phase) {
    if (type < 0 || type >= kKeyEventTypes || (phase != kBubblePhase && phase != kCapturePhase)) {
        throw std::out_of_range("no such key event slot");
    }
    return keyEvents_[std::size_t(type * 2 + phase)];
}

EventSlot<FocusEvent&>& UIComponent::focusEvents(int type, int phase) {
    if (type < 0 || type >= kFocusEventTypes || (phase != kBubblePhase && phase != kCapturePhase)) {
        throw std::out_of_range("no such focus event slot");
    }
    return focusEvents_[std::size_t(type * 2 + phase)];
}

// --- Coordinates ---

void UIComponent::setTransform(const gfx::Matrix& transform) {
    // The area under the old transform must be repainted too.
    invalidatePaintedArea();
    transform_ = transform;
    invalidatePaintedArea();
    // The cached subtree bounds already include the transform, so they are stale here and in the
    // ancestors.
    invalidateBoundsCache();
}

// Climbs from this component, adding its transform and then its position at each level, and stops
// at the component without a parent, whose own values are left out. A 10 x 10 component at (5, 5)
// in a parent at (20, 30) directly below the root gives (25, 35) to (35, 45). Without any
// transform, shifting the rectangle is enough.
gfx::Rect UIComponent::windowRect() const {
    gfx::Matrix collected;
    bool transformed = false;
    const UIComponent* at = this;
    Ptr parent = parent_.lock();
    while (parent) {
        if (!at->transform_.isIdentity()) {
            transformed = true;
            collected.postConcat(at->transform_);
        }
        collected.postConcat(gfx::Matrix::translate(at->position_));
        at = parent.get();
        parent = parent->parent_.lock();
    }
    const gfx::Rect local = hitRect();
    if (transformed) {
        return collected.mapRect(local);
    }
    return local.makeOffset(collected.transX(), collected.transY());
}

gfx::Point UIComponent::toWindow(gfx::Point p) const {
    return p + windowRect().topLeft();
}

gfx::Point UIComponent::fromWindow(gfx::Point p) const {
    return p - windowRect().topLeft();
}

float UIComponent::uiScale() const {
    const boost::shared_ptr<UI> ui = ui_.lock();
    return ui ? ui->scale() * ui->backingScale() : 1.0f;
}

void UIComponent::invalidateParentLayout() {
    if (const Ptr parent = parent_.lock()) {
        parent->invalidate(changeKeys::layout);
    }
}

void UIComponent::invalidateBoundsCache() {
    subtreeBoundsDirty_ = true;
    // Ancestors' bounds enclose this component's, so the mark goes all the way up.
    for (Ptr at = parent(); at; at = at->parent()) {
        at->subtreeBoundsDirty_ = true;
    }
}

}  // namespace qm
