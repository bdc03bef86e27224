#include "ui/core/render.h"

#include <algorithm>
#include <cmath>

#include "ui/core/canvas_restore.h"
#include "ui/core/filtered_layer.h"
#include "ui/core/ui_component.h"
#include "ui/gfx/canvas.h"

namespace qm {

namespace {

// Whole units outward, inside the range a 32-bit region can hold.
std::int32_t toUnit(double v) {
    constexpr double kLimit = 2147483520.0;
    if (std::isnan(v)) {
        return 0;
    }
    return std::int32_t(std::clamp(v, -kLimit, kLimit));
}

}  // namespace

bool Render::drawFilteredLayer(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& bounds) {
    const gfx::Paint& paint = component->layerPaint();
    const gfx::Matrix& m = canvas_.totalMatrix();
    // Only a picture on whole device pixels can be copied for the same pixels a layer would give.
    if (!paint.colorFilter() || paint.colorFilter()->isIdentity() || m.scaleX() != renderScale_ ||
        m.scaleY() != renderScale_ || !m.isScaleTranslate() || !(std::abs(m.transX()) < 1e7f) ||
        !(std::abs(m.transY()) < 1e7f)) {
        return false;
    }
    const gfx::Rect deviceRect = m.mapRect(bounds);
    if (!(deviceRect.width() < float(gfx::Image::kMaxSide)) ||
        !(deviceRect.height() < float(gfx::Image::kMaxSide)) || !(std::abs(deviceRect.left) < 1e7f) ||
        !(std::abs(deviceRect.top) < 1e7f)) {
        return false;
    }
    const gfx::IRect device = deviceRect.roundOut();
    if (device.isEmpty() ||
        double(device.width()) * double(device.height()) * 4 > double(UIComponent::kMaxLayerBytes)) {
        return false;
    }
    const float originX = std::floor(m.transX());
    const float originY = std::floor(m.transY());
    const gfx::Point fraction{m.transX() - originX, m.transY() - originY};
    gfx::IRect relative = device;
    relative.offset(-std::int32_t(originX), -std::int32_t(originY));

    FilteredLayer& kept = component->filteredLayer();
    if (kept.dirty || !kept.image || kept.scale != renderScale_ || kept.fraction != fraction ||
        kept.bounds != relative || kept.filter != *paint.colorFilter()) {
        const gfx::ISize size{std::int32_t(device.width()), std::int32_t(device.height())};
        if (!kept.surface || kept.surface->size() != size) {
            kept.image.reset();
            kept.surface = canvas_.makeSurface(size);
        }
        if (!kept.surface) {
            return false;
        }
        // Cleared first: a throw leaves no picture, and a change made while it is drawn marks it again.
        kept.image.reset();
        kept.dirty = false;
        gfx::Canvas& layer = kept.surface->canvas();
        {
            const CanvasRestore restore(layer);
            layer.save();
            layer.clear(gfx::kTransparent);
            // The component's matrix moved by whole pixels: every pixel lands as it would on the window.
            layer.setMatrix(gfx::Matrix::makeAll(m.scaleX(), 0, m.transX() - float(device.left), 0,
                                                 m.scaleY(), m.transY() - float(device.top)));
            Render fill(layer, gfx::Region(), renderScale_);
            fill.clipped_ = false;
            fill.filling_ = component.get();
            traverse(gfx::Point{0, 0}, component, fill, false);
        }
        kept.image = kept.surface->makeImageSnapshot();
        kept.ink = kept.image ? kept.image->inkBounds() : gfx::IRect();
        kept.bounds = relative;
        kept.fraction = fraction;
        kept.scale = renderScale_;
        kept.filter = *paint.colorFilter();
    }
    if (!kept.image) {
        return false;
    }
    // Transparent pixels change nothing drawn over, but a copying blend clears with them.
    const gfx::IRect part = paint.blendMode() == gfx::BlendMode::SrcOver
                                ? kept.ink
                                : gfx::IRect::makeWH(kept.image->width(), kept.image->height());
    if (!part.isEmpty()) {
        gfx::Paint copy;
        copy.setAlpha(paint.alpha());
        copy.setBlendMode(paint.blendMode());
        const gfx::Rect src =
            gfx::Rect::makeLTRB(float(part.left), float(part.top), float(part.right), float(part.bottom));
        canvas_.save();
        canvas_.resetMatrix();
        canvas_.drawImageRect(*kept.image, src, src.makeOffset(float(device.left), float(device.top)), {},
                              &copy);
        canvas_.restore();
    }
    return true;
}

bool Render::test(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& rect) {
    if (kept_ != nullptr || !component->isVisible()) {
        return false;
    }
    // A subtree composed through a fully transparent layer (a faded-out icon) changes no pixel; only
    // decorations, drawn outside the layer, would.
    if (component->hasLayerPaint() && component->layerPaint().alpha() == 0 &&
        component->layerPaint().blendMode() == gfx::BlendMode::SrcOver && component->decorations().empty()) {
        return false;
    }
    const gfx::Rect bounds = component->subtreePaintBounds().makeOffset(rect.left, rect.top);
    const gfx::IRect units =
        gfx::IRect::makeLTRB(toUnit(std::floor(bounds.left)), toUnit(std::floor(bounds.top)),
                             toUnit(std::ceil(bounds.right)), toUnit(std::ceil(bounds.bottom)));
    return !clipped_ || clip_.intersects(units);
}

bool Render::pre(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& /*rect*/) {
    saves_.push_back(canvas_.save());
    const bool filling = component.get() == filling_;
    if (!filling) {
        canvas_.translate(component->position().x, component->position().y);
        if (!component->transform().isIdentity()) {
            canvas_.concat(component->transform());
        }
        component->drawDecorationsUnder(canvas_);
    }
    const float m = float(component->paintMargin());
    if (component->hasLayerPaint()) {
        // The component and its subtree compose through the paint (a fade's opacity, a filter).
        const gfx::Rect bounds = component->subtreePaintBounds();
        if (filling) {
            // Opacity and blend mode apply where the picture is drawn.
            gfx::Paint filter = component->layerPaint();
            filter.setAlpha(255);
            filter.setBlendMode(gfx::BlendMode::SrcOver);
            canvas_.saveLayer(&bounds, &filter);
        } else if (drawFilteredLayer(component, bounds)) {
            kept_ = component.get();
            return false;
        } else {
            canvas_.saveLayer(&bounds, &component->layerPaint());
        }
    }
    const gfx::Size size = component->size();
    const int painted = canvas_.save();
    canvas_.clipRect(gfx::Rect::makeLTRB(-m, -m, size.width + m, size.height + m), true);
    component->paint(canvas_, renderScale_);
    canvas_.restoreToCount(painted);
    if (component->clipContent()) {
        canvas_.save();
        canvas_.clipRect(gfx::Rect::makeWH(size.width, size.height), true);
    }
    return false;
}

bool Render::post(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& /*rect*/) {
    const int outer = saves_.back();
    saves_.pop_back();
    // Closes the content clip and the layer, whatever the component's flags say by now.
    canvas_.restoreToCount(outer + 1);
    if (component.get() == kept_) {
        kept_ = nullptr;
    }
    if (component.get() != filling_) {
        component->drawDecorationsOver(canvas_);
    }
    canvas_.restoreToCount(outer);
    return false;
}

}  // namespace qm
