/*
 * Shows a raster image inside a component's bounds. A property change arrives in update, which
 * asks for a new layout when the image or the mode changed, and for a repaint when the sampling
 * did. layout hands the base class size limits taken from the image, and draw then places the
 * pixels as the mode says. Both test hasImage before reading the image's sides, so a missing or
 * empty image paints nothing and never becomes a divisor.
 */
#include "ui/widgets/static_bitmap.h"

#include <algorithm>

#include "ui/gfx/canvas.h"

namespace qm {

void StaticBitmap::update(const ChangeSet& changes) {
    UIComponent::update(changes);
    if (changes.contains(&image) || changes.contains(&mode)) {
        invalidate(changeKeys::layout);
    }
    if (changes.contains(&sampling)) {
        repaint();
    }
}

void StaticBitmap::layout() {
    const float w = size().width;
    const float h = size().height;
    if (mode == kAspectFit) {
        if (hasImage()) {
            const float iw = float(image->width());
            const float ih = float(image->height());
            const float f = std::max(w / iw, h / ih);
            setMinSize(horizontalAlignment() == kAlignFill ? 0 : iw * f,
                       verticalAlignment() == kAlignFill ? 0 : ih * f);
        }
    } else {
        if (mode == kNaturalSize && hasImage()) {
            setFixedSize(float(image->width()), float(image->height()));
        }
        setMinSize(0, 0);
    }
    UIComponent::layout();
}

void StaticBitmap::draw(gfx::Canvas& canvas) {
    if (!hasImage()) {
        return;
    }
    gfx::Paint paint;
    paint.setAntiAlias(true);
    const float w = size().width;
    const float h = size().height;
    const float iw = float(image->width());
    const float ih = float(image->height());
    switch (mode) {
        case kStretch:
            canvas.drawImageRect(*image, gfx::Rect::makeWH(w, h), sampling, &paint);
            break;
        case kAspectFit: {
            // The smaller ratio keeps the whole image in view: 200 by 100 pixels in a 100 by 100
            // view give min(0.5, 1) = 0.5, so it is drawn 100 by 50 with 25 free above and below.
            const float f = std::min(w / iw, h / ih);
            const float dw = iw * f;
            const float dh = ih * f;
            canvas.drawImageRect(*image, gfx::Rect::makeXYWH((w - dw) * 0.5f, (h - dh) * 0.5f, dw, dh),
                                 sampling, &paint);
            break;
        }
        case kNinePatch: {
            const auto clampX = [&](std::int32_t v) { return std::clamp(v, 0, image->width()); };
            const auto clampY = [&](std::int32_t v) { return std::clamp(v, 0, image->height()); };
            gfx::IRect center{clampX(centerRect.left), clampY(centerRect.top), clampX(centerRect.right),
                              clampY(centerRect.bottom)};
            // Clamped edges can still be crossed, as with left 8 and right 3; raising right to
            // left makes the centre empty instead of negatively wide.
            center.right = std::max(center.right, center.left);
            center.bottom = std::max(center.bottom, center.top);
            canvas.drawImageNine(*image, center, gfx::Rect::makeWH(w, h), sampling.filter, &paint);
            break;
        }
        default:
            canvas.drawImage(*image, 0, 0, sampling, &paint);
            break;
    }
}

}  // namespace qm
