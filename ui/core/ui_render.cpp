// The UI's render pass.
#include <algorithm>
#include <cmath>

#include "ui/core/canvas_restore.h"
#include "ui/core/render.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/canvas.h"

namespace qm {

namespace {

// The region in UI units that covers every unit a device pixel of the region touches, so that a
// component reaching only part of a unit is still drawn over the cleared pixels.
gfx::Region unitsCovering(const gfx::Region& device, float scale) {
    constexpr double kBound = 100000;
    gfx::Region units;
    for (const gfx::IRect& r : device.rects()) {
        const double l = std::max(std::floor(r.left / double(scale)), -kBound);
        const double t = std::max(std::floor(r.top / double(scale)), -kBound);
        const double rr = std::min(std::ceil(r.right / double(scale)), kBound);
        const double b = std::min(std::ceil(r.bottom / double(scale)), kBound);
        if (l < rr && t < b) {
            units.op(
                gfx::IRect::makeLTRB(std::int32_t(l), std::int32_t(t), std::int32_t(rr), std::int32_t(b)),
                gfx::Region::Op::Union);
        }
    }
    return units;
}

// Whether the root's own paint covers every pixel of the device rectangle with an opaque colour, so
// that clearing it first would only be painted over.
bool rootCovers(UIComponent& root, const gfx::IRect& device, float scale) {
    const auto& radii = root.cornerRadii();
    const bool square = std::all_of(radii.begin(), radii.end(), [](float r) { return r == 0; });
    if (!root.isVisible() || root.backgroundColor < 0xFF000000u || !square || root.hasLayerPaint() ||
        root.isCached() || !root.transform().isIdentity() || root.position() != gfx::Point{0, 0}) {
        return false;
    }
    const double right = std::floor(double(root.size().width) * scale);
    const double bottom = std::floor(double(root.size().height) * scale);
    return device.left >= 0 && device.top >= 0 && device.right <= right && device.bottom <= bottom;
}

}  // namespace

void UI::render(gfx::Canvas& canvas, const gfx::Region& deviceRegion) {
    if (deviceRegion.isEmpty()) {
        return;
    }
    const CanvasRestore restore(canvas);
    canvas.save();
    const float s = scale_ * backingScale_;
    gfx::Region clip = unitsCovering(deviceRegion, s);
    canvas.clipRegion(deviceRegion);
    if (!rootCovers(*root_, deviceRegion.bounds(), s)) {
        canvas.drawColor(gfx::kTransparent, gfx::BlendMode::Src);
    }
    canvas.scale(s, s);
    Render render(canvas, std::move(clip), s);
    traverse(gfx::Point{0, 0}, root_, render, false);
}

}  // namespace qm
