// Sizing and placing components: constraints, the layout setters, anchors and the base layout.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/core/pixel_rounding.h"
#include "ui/core/ui.h"
#include "ui/core/ui_component.h"

namespace qm {

namespace {

// Changes of 0.01 or less are ignored everywhere in layout.
bool differs(float a, float b) {
    // Callers compare with the stored value, which an ignored change leaves alone, so small steps
    // add up: from 10, a step to 10.006 is dropped but 10.012 is taken. A NaN compares false and
    // counts as no change.
    return std::fabs(a - b) > 0.01f;
}

// Filled by position in constrainSize(), so the order of the fields matters there.
struct AxisLimits {
    // Negative means not fixed; 0 is a real fixed extent.
    float fixed;
    float minimum;
    float maximum;
    float padding;
    // Either set through setContentSize() or measured by layout(), which counts padding in it.
    float content;
    bool fill;
    bool clip;
};

// A fixed extent overrides every other limit, the minimum included. Otherwise take proposed 50,
// maximum 80, minimum 20, padding 10 and content 100: unclipped gives 100, clipped gives 80, and
// clipped and filling gives 50.
float constrainAxis(float proposed, const AxisLimits& axis) {
    if (axis.fixed >= 0) {
        return axis.fixed;
    }
    const float lo = std::max(axis.minimum, axis.padding);
    if (axis.clip) {
        // The content may exceed the result (it is clipped); a filling axis ignores it.
        const float p = axis.fill ? proposed : std::max(proposed, axis.content);
        // The lower limit is applied last, so a minimum or padding above the maximum wins.
        return std::max(std::min(p, axis.maximum), lo);
    }
    // Unclipped content has the last word and may push the result past the maximum.
    return std::max(std::max(std::min(proposed, axis.maximum), lo), axis.content);
}

// Places one axis: returns the start and, for a filling axis, replaces the extent.
float placeAxis(std::int32_t alignment, float start, float end, float nearMargin, float farMargin,
                float offset, bool snapCentred, float& extent) {
    // Centring an extent of 40 between 0 and 100 with a near margin of 10 gives (100 - 10 - 40) *
    // 0.5 + 10 = 35. The offset is subtracted, so a positive one moves towards the start. An
    // unknown alignment is treated as start.
    switch (alignment) {
        case UIComponent::kAlignCenter: {
            const float at =
                (end - start - nearMargin - farMargin - extent) * 0.5f + start + nearMargin - offset;
            return snapCentred ? roundHalfAwayFromZero(at) : at;
        }
        case UIComponent::kAlignEnd:
            return end - farMargin - extent;
        case UIComponent::kAlignFill:
            // Margins wider than the space make this negative; placeChild() hands it to setSize(),
            // which constrains it again.
            extent = end - start - nearMargin - farMargin;
            return start + nearMargin;
        default:
            return start + nearMargin;
    }
}

// Shifts back inside [start, end]; the near edge wins when the extent does not fit.
float keepInside(float at, float extent, float start, float end) {
    // Within 0 to 100, an extent of 50 at 70 moves back to 50. An extent of 120 would land at -20,
    // which the last line raises to 0.
    if (at + extent > end) {
        at = end - extent;
    }
    return std::max(at, start);
}

}  // namespace

gfx::Size UIComponent::constrainSize(gfx::Size proposed) {
    return {constrainAxis(proposed.width,
                          {fixedSize_.width, minSize_.width, maxSize_.width, padding_.horizontal(),
                           contentSize_.width, horizontalAlignment_ == kAlignFill, clipContent_}),
            constrainAxis(proposed.height,
                          {fixedSize_.height, minSize_.height, maxSize_.height, padding_.vertical(),
                           contentSize_.height, verticalAlignment_ == kAlignFill, clipContent_})};
}

// Proposing zero yields the smallest size the limits and the content allow. A filling axis is
// sized by the parent, so unless raw is asked for, its current extent is returned instead of that
// minimum.
gfx::Size UIComponent::preferredSize(bool raw) {
    gfx::Size preferred = constrainSize({0, 0});
    if (!raw) {
        if (horizontalAlignment_ == kAlignFill) {
            preferred.width = size_.width;
        }
        if (verticalAlignment_ == kAlignFill) {
            preferred.height = size_.height;
        }
    }
    return preferred;
}

void UIComponent::setSize(gfx::Size proposed) {
    // Constrained before the comparison, so a proposal that the limits turn back into the current
    // size has no effect and emits nothing.
    const gfx::Size constrained = constrainSize(proposed);
    if (!differs(constrained.width, size_.width) && !differs(constrained.height, size_.height)) {
        return;
    }
    // Called on both sides of the assignment, because the old area has to be repainted as well as
    // the new one.
    invalidatePaintedArea();
    size_ = constrained;
    invalidatePaintedArea();
    invalidate(changeKeys::bounds);
    invalidate(changeKeys::size);
    invalidate(changeKeys::layout);
    invalidateBoundsCache();
    invalidateParentLayout();
    const std::vector<Ptr> children = children_;
    for (const Ptr& child : children) {
        // Children with other alignments are placed again by this component's own layout, queued
        // above. A filling child's extent follows this size, so its own content is laid out again
        // too.
        if (child->horizontalAlignment_ == kAlignFill || child->verticalAlignment_ == kAlignFill) {
            child->invalidate(changeKeys::layout);
        }
    }
    resized.emit(*this);
    if (const boost::shared_ptr<UI> ui = ui_.lock()) {
        ui->markHoverDirty();
    }
}

void UIComponent::setPosition(gfx::Point position) {
    if (!differs(position.x, position_.x) && !differs(position.y, position_.y)) {
        return;
    }
    invalidatePaintedArea();
    position_ = position;
    invalidatePaintedArea();
    // No layout key here, unlike in setSize(): children are placed relative to this component's
    // padding, so moving it leaves their positions valid.
    invalidate(changeKeys::bounds);
    invalidateBoundsCache();
    invalidateParentLayout();
    notifyMoved();
    if (const boost::shared_ptr<UI> ui = ui_.lock()) {
        ui->markHoverDirty();
    }
}

// layout() below writes contentSize_ as well, and resets it to zero when no child takes space. A
// value set here therefore lasts only as long as that layout does not run for the component.
void UIComponent::setContentSize(float width, float height) {
    if (!differs(width, contentSize_.width) && !differs(height, contentSize_.height)) {
        return;
    }
    contentSize_ = {width, height};
    invalidateParentLayout();
    applySizeAgain();
}

// A negative extent frees its axis, which is how the clear methods work. The one-axis setters pass
// the other stored value through, so an unset axis stays unset.
void UIComponent::setFixedAxes(float width, float height) {
    if (!differs(width, fixedSize_.width) && !differs(height, fixedSize_.height)) {
        return;
    }
    fixedSize_ = {width, height};
    applySizeAgain();
    invalidate(changeKeys::layout);
    invalidateParentLayout();
}

void UIComponent::setFixedWidth(float width) {
    setFixedAxes(width, fixedSize_.height);
}

void UIComponent::setFixedHeight(float height) {
    setFixedAxes(fixedSize_.width, height);
}

void UIComponent::setFixedSize(float width, float height) {
    setFixedAxes(width, height);
}

void UIComponent::clearFixedWidth() {
    setFixedAxes(-1, fixedSize_.height);
}

void UIComponent::clearFixedHeight() {
    setFixedAxes(fixedSize_.width, -1);
}

void UIComponent::clearFixedSize() {
    setFixedAxes(-1, -1);
}

void UIComponent::setMinAxes(float width, float height) {
    if (!differs(width, minSize_.width) && !differs(height, minSize_.height)) {
        return;
    }
    minSize_ = {width, height};
    invalidateParentLayout();
    applySizeAgain();
}

void UIComponent::setMinWidth(float width) {
    setMinAxes(width, minSize_.height);
}

void UIComponent::setMinHeight(float height) {
    setMinAxes(minSize_.width, height);
}

void UIComponent::setMinSize(float width, float height) {
    setMinAxes(width, height);
}

void UIComponent::setMaxWidth(float width) {
    if (!differs(width, maxSize_.width)) {
        return;
    }
    maxSize_.width = width;
    // The field's address is the key, and both axes use the same one: a listener on it hears of
    // either maximum.
    invalidate(&maxSize_);
    invalidateParentLayout();
    applySizeAgain();
}

void UIComponent::setMaxHeight(float height) {
    if (!differs(height, maxSize_.height)) {
        return;
    }
    maxSize_.height = height;
    invalidate(&maxSize_);
    invalidateParentLayout();
    applySizeAgain();
}

// The size is not reapplied here although padding is a lower limit in constrainAxis();
// processChanges() does that when it handles the layout key.
void UIComponent::setPaddingEdges(const Edges& padding) {
    if (!differs(padding.top, padding_.top) && !differs(padding.right, padding_.right) &&
        !differs(padding.bottom, padding_.bottom) && !differs(padding.left, padding_.left)) {
        return;
    }
    padding_ = padding;
    invalidate(changeKeys::layout);
    invalidateParentLayout();
}

// Edges are given as top, right, bottom, left throughout. They are all floats, so a swapped pair
// would still compile.
void UIComponent::setPaddingTop(float value) {
    setPaddingEdges({value, padding_.right, padding_.bottom, padding_.left});
}

void UIComponent::setPaddingRight(float value) {
    setPaddingEdges({padding_.top, value, padding_.bottom, padding_.left});
}

void UIComponent::setPaddingBottom(float value) {
    setPaddingEdges({padding_.top, padding_.right, value, padding_.left});
}

void UIComponent::setPaddingLeft(float value) {
    setPaddingEdges({padding_.top, padding_.right, padding_.bottom, value});
}

void UIComponent::setPadding(float top, float right, float bottom, float left) {
    setPaddingEdges({top, right, bottom, left});
}

void UIComponent::setMargin(float top, float right, float bottom, float left) {
    if (!differs(top, margin_.top) && !differs(right, margin_.right) && !differs(bottom, margin_.bottom) &&
        !differs(left, margin_.left)) {
        return;
    }
    margin_ = {top, right, bottom, left};
    // Margins are read by the parent when it places this component. A root reads its own in
    // processChanges(), so there the layout key has to go to the component itself.
    if (const Ptr parent = parent_.lock()) {
        parent->invalidate(changeKeys::layout);
    } else {
        invalidate(changeKeys::layout);
    }
}

// Read for centred axes only. Positive values shift the component left and up, since placeAxis()
// subtracts them.
void UIComponent::setCenterOffset(float x, float y) {
    if (!differs(x, centerOffset_.x) && !differs(y, centerOffset_.y)) {
        return;
    }
    centerOffset_ = {x, y};
    invalidateParentLayout();
}

void UIComponent::setKeepChildrenInside(bool keep) {
    if (keep == keepChildrenInside_) {
        return;
    }
    keepChildrenInside_ = keep;
    // The flag changes both how children are placed and how their need is counted, so the
    // component's own layout has to run again.
    invalidate(changeKeys::layout);
}

void UIComponent::setHorizontalAlignment(std::int32_t alignment) {
    // From now on anchors leave this axis alone, even if the value set equals the current one.
    horizontalAlignmentExplicit_ = true;
    horizontalAlignment_ = alignment;
    invalidate(&horizontalAlignment_);
    invalidateParentLayout();
}

void UIComponent::setVerticalAlignment(std::int32_t alignment) {
    verticalAlignmentExplicit_ = true;
    verticalAlignment_ = alignment;
    invalidate(&verticalAlignment_);
    invalidateParentLayout();
}

// --- Anchors ---

void UIComponent::deriveAlignmentFromAnchors() {
    // Right alone gives end, left and right together give fill, and left alone or neither gives
    // start.
    if (!horizontalAlignmentExplicit_) {
        const std::int32_t derived = anchoredRight_ ? (anchoredLeft_ ? kAlignFill : kAlignEnd) : kAlignStart;
        if (derived != horizontalAlignment_) {
            horizontalAlignment_ = derived;
            invalidateParentLayout();
        }
    }
    if (!verticalAlignmentExplicit_) {
        const std::int32_t derived = anchoredBottom_ ? (anchoredTop_ ? kAlignFill : kAlignEnd) : kAlignStart;
        if (derived != verticalAlignment_) {
            verticalAlignment_ = derived;
            invalidateParentLayout();
        }
    }
}

// An anchor is a flag plus a margin holding the distance. The flag must be set before the
// alignment is derived from it, and the alignment comes before setMargin(), which returns early
// when the distance is unchanged.
void UIComponent::anchorEdge(bool& flag, Edges margin) {
    flag = true;
    deriveAlignmentFromAnchors();
    setMargin(margin.top, margin.right, margin.bottom, margin.left);
}

void UIComponent::anchorLeft(float distance) {
    anchorEdge(anchoredLeft_, {margin_.top, margin_.right, margin_.bottom, distance});
}

void UIComponent::anchorRight(float distance) {
    anchorEdge(anchoredRight_, {margin_.top, distance, margin_.bottom, margin_.left});
}

void UIComponent::anchorTop(float distance) {
    anchorEdge(anchoredTop_, {distance, margin_.right, margin_.bottom, margin_.left});
}

void UIComponent::anchorBottom(float distance) {
    anchorEdge(anchoredBottom_, {margin_.top, margin_.right, distance, margin_.left});
}

// The second call reads the margins left by the first. Unless the alignment was set explicitly, it
// passes through the one-edge result before it becomes fill.
void UIComponent::anchorLeftRight(float left, float right) {
    anchorLeft(left);
    anchorRight(right);
}

void UIComponent::anchorTopLeft(float left, float top) {
    anchorLeft(left);
    anchorTop(top);
}

void UIComponent::anchorTopRight(float right, float top) {
    anchorRight(right);
    anchorTop(top);
}

void UIComponent::anchorAll(float top, float right, float bottom, float left) {
    // Setting the flags together derives the alignment once and avoids the intermediate states of
    // four separate calls.
    anchoredLeft_ = anchoredRight_ = anchoredTop_ = anchoredBottom_ = true;
    deriveAlignmentFromAnchors();
    setMargin(top, right, bottom, left);
}

// --- Layout ---

void UIComponent::layout() {
    // Copies: placing a child emits events whose handlers may change the tree.
    const std::vector<Ptr> children = children_;
    // Children enlarge the placement area only on axes that follow their content; a fixed, clipped
    // or filling axis keeps its own extent.
    const bool measureWidth = fixedSize_.width < 0 && !clipContent_ && horizontalAlignment_ != kAlignFill;
    const bool measureHeight = fixedSize_.height < 0 && !clipContent_ && verticalAlignment_ != kAlignFill;
    gfx::Size need;
    bool anyTakesSpace = false;
    for (const Ptr& child : children) {
        if (!child->takesSpace()) {
            continue;
        }
        anyTakesSpace = true;
        const gfx::Size c = child->constrainSize({0, 0});
        if (measureWidth) {
            need.width = std::max(need.width, child->margin_.left + c.width + child->margin_.right);
        }
        if (measureHeight) {
            need.height = std::max(need.height, child->margin_.top + c.height + child->margin_.bottom);
        }
    }
    // This still counts the content measured last time, because contentSize_ is replaced only at
    // the end.
    const gfx::Size own = constrainSize({0, 0});
    const gfx::Size base{horizontalAlignment_ == kAlignFill ? size_.width : own.width,
                         verticalAlignment_ == kAlignFill ? size_.height : own.height};
    gfx::Size measured;
    if (anyTakesSpace) {
        // With a base of 60, padding of 10 on each side and a child of 40 with margins of 5, the
        // need is 50 and the area max(60, 70) = 70. Children are then placed between 10 and 60.
        const gfx::Size area{std::max(base.width, need.width + padding_.horizontal()),
                             std::max(base.height, need.height + padding_.vertical())};
        const gfx::Point topLeft{padding_.left, padding_.top};
        const gfx::Point bottomRight{area.width - padding_.right, area.height - padding_.bottom};
        for (const Ptr& child : children) {
            if (!child->takesSpace()) {
                continue;
            }
            placeChild(*child, topLeft, bottomRight);
            // Asked again, since handlers run during placement may have changed the child. A
            // filling child counts with its smallest size, not the stretched one, which would keep
            // the parent from shrinking.
            const gfx::Size c = child->constrainSize({0, 0});
            // When children are kept inside, their margins and the far padding are not counted: a
            // child of 40 with left padding 10 needs 50. Otherwise margins of 5 and padding of 10
            // on each side make it 70.
            const gfx::Size childNeed =
                keepChildrenInside_ ? gfx::Size{c.width + padding_.left, c.height + padding_.top}
                                    : gfx::Size{c.width + child->margin_.horizontal() + padding_.horizontal(),
                                                c.height + child->margin_.vertical() + padding_.vertical()};
            // The largest need counts, not the sum: this layout does not stack children, and they
            // may overlap.
            measured.width = std::max(measured.width, childNeed.width);
            measured.height = std::max(measured.height, childNeed.height);
        }
    }
    // Reporting only a real difference lets repeated layouts settle once the measurement is
    // stable.
    if (differs(measured.width, contentSize_.width) || differs(measured.height, contentSize_.height)) {
        contentSize_ = measured;
        invalidateParentLayout();
        applySizeAgain();
    }
}

void UIComponent::placeChild(UIComponent& child, gfx::Point topLeft, gfx::Point bottomRight) {
    const gfx::Size c = child.constrainSize({0, 0});
    // These start as the child's smallest size; placeAxis() overwrites them on filling axes.
    float width = c.width;
    float height = c.height;
    const bool snapCentred = child.pixelSnap == 1;
    float x = placeAxis(child.horizontalAlignment_, topLeft.x, bottomRight.x, child.margin_.left,
                        child.margin_.right, child.centerOffset_.x, snapCentred, width);
    float y = placeAxis(child.verticalAlignment_, topLeft.y, bottomRight.y, child.margin_.top,
                        child.margin_.bottom, child.centerOffset_.y, snapCentred, height);
    // A snap of 1 rounds centred axes only, inside placeAxis(); 2 rounds both axes whatever their
    // alignment.
    if (child.pixelSnap == 2) {
        x = roundHalfAwayFromZero(x);
        y = roundHalfAwayFromZero(y);
    }
    // Runs after the rounding, so a child pushed back from the far edge can end on a fraction
    // again. Margins are not considered here, just the padded area.
    if (keepChildrenInside_) {
        x = keepInside(x, width, topLeft.x, bottomRight.x);
        y = keepInside(y, height, topLeft.y, bottomRight.y);
    }
    child.setPosition(x, y);
    // The child constrains this once more, so a filling child offered 30 with a minimum of 50
    // becomes 50 wide and may reach past the area.
    child.setSize(width, height);
}

}  // namespace qm
