#include "ui/core/render.h"

#include <algorithm>
#include <cmath>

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

bool Render::test(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& rect) {
    if (!component->isVisible()) {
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
    return clip_.intersects(units);
}

bool Render::pre(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& /*rect*/) {
    saves_.push_back(canvas_.save());
    canvas_.translate(component->position().x, component->position().y);
    if (!component->transform().isIdentity()) {
        canvas_.concat(component->transform());
    }
    const float m = float(component->paintMargin());
    component->drawDecorationsUnder(canvas_);
    if (component->hasLayerPaint()) {
        // The component and its subtree compose through the paint (a fade's opacity, a filter).
        const gfx::Rect bounds = component->subtreePaintBounds();
        canvas_.saveLayer(&bounds, &component->layerPaint());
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
    component->drawDecorationsOver(canvas_);
    canvas_.restoreToCount(outer);
    return false;
}

}  // namespace qm
