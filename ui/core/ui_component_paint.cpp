// Paint bookkeeping: painted margins, dirty areas, cached-layer flags and subtree paint bounds.
#include <algorithm>
#include <cmath>

#include "ui/core/decoration.h"
#include "ui/core/ui.h"
#include "ui/core/ui_component.h"
#include "ui/core/ui_root.h"

namespace qm {

int UIComponent::paintMargin() const {
    // No shadow is drawn unless its size is above 0; huge sizes are capped before the conversion.
    int margin = (shadowSize > 0 ? int(std::ceil(std::min(shadowSize, 1e6f))) : 0) + extraPaintMargin_;
    for (const auto& decoration : decorations_) {
        margin += decoration->margin(*this);
    }
    return margin;
}

void UIComponent::invalidatePaintedArea(bool force) {
    // Even unseen: a filtered picture made before must not outlive a change made while hidden.
    invalidateFilteredLayers();
    if (!force && !isShown()) {
        return;
    }
    const float margin = float(paintMargin());
    sendDirty(windowRect().makeOutset(margin, margin));
}

void UIComponent::invalidateSubtreePaintedArea() {
    invalidateFilteredLayers();
    if (!isShown() || ui_.expired()) {
        return;
    }
    // The subtree's bounds are in the parent's frame less the position, the own transform applied:
    // the rest of the way to the window is the position and the ancestors' transforms and positions.
    gfx::Rect bounds = subtreePaintBounds();
    Ptr parent = parent_.lock();
    if (!parent) {
        sendDirty(bounds);
        return;
    }
    gfx::Matrix collected = gfx::Matrix::translate(position_);
    for (const UIComponent* at = parent.get(); (parent = at->parent_.lock()); at = parent.get()) {
        if (!at->transform_.isIdentity()) {
            collected.postConcat(at->transform_);
        }
        collected.postConcat(gfx::Matrix::translate(at->position_));
    }
    sendDirty(collected.mapRect(bounds));
}

void UIComponent::sendDirty(gfx::Rect area) const {
    if (const boost::shared_ptr<UI> ui = ui_.lock()) {
        // What lies beyond the root is never drawn. Left in, the rows of a long scrolled list would
        // make the dirty region one rectangle per row, each union slower than the last.
        const gfx::Size root = ui->root()->size();
        if (root.width > 0 && root.height > 0 &&
            !area.intersect(gfx::Rect::makeWH(root.width, root.height))) {
            return;
        }
        ui->invalidateRect(area);
    }
}

void UIComponent::invalidateFilteredLayers() {
    if (filteredLayer_) {
        filteredLayer_->dirty = true;
    }
    for (Ptr parent = parent_.lock(); parent; parent = parent->parent_.lock()) {
        if (parent->filteredLayer_) {
            parent->filteredLayer_->dirty = true;
        }
    }
}

FilteredLayer& UIComponent::filteredLayer() {
    if (!filteredLayer_) {
        filteredLayer_ = std::make_unique<FilteredLayer>();
    }
    return *filteredLayer_;
}

void UIComponent::repaint() {
    layerDirty_ = true;
    // Follows shadow and decoration changes, which change the painted extent.
    invalidateBoundsCache();
    invalidatePaintedArea();
}

void UIComponent::setCached(bool cached) {
    if (!cached_) {
        layerDirty_ = true;
    }
    cached_ = cached;
}

void UIComponent::setCornerRadius(float radius) {
    for (float& corner : cornerRadii_) {
        corner = radius;
        invalidate(&corner);
    }
    layerDirty_ = true;
    invalidatePaintedArea();
}

void UIComponent::setPaintMargin(int margin) {
    // A smaller margin leaves the old, larger area to repaint.
    invalidatePaintedArea();
    extraPaintMargin_ = margin;
    layerDirty_ = true;
    invalidateBoundsCache();
    invalidatePaintedArea();
}

void UIComponent::setLayerPaint(const gfx::Paint& paint) {
    hasLayerPaint_ = true;
    layerPaint_ = paint;
    invalidateSubtreePaintedArea();
}

void UIComponent::clearLayerPaint() {
    hasLayerPaint_ = false;
    filteredLayer_.reset();
    layerPaint_ = gfx::Paint();
    invalidateSubtreePaintedArea();
}

gfx::Rect UIComponent::subtreePaintBounds() {
    if (!subtreeBoundsDirty_) {
        return subtreeBounds_;
    }
    const float margin = float(paintMargin());
    gfx::Rect bounds = hitRect().makeOutset(margin, margin);
    for (const Ptr& child : children_) {
        bounds.join(child->subtreePaintBounds().makeOffset(child->position_.x, child->position_.y));
    }
    if (!transform_.isIdentity()) {
        bounds = transform_.mapRect(bounds);
    }
    subtreeBounds_ = bounds;
    subtreeBoundsDirty_ = false;
    return subtreeBounds_;
}

}  // namespace qm
