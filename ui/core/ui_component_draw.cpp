// Painting: the fixed order of a component's own drawing, its cached layer, and its text font.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>

#include "ui/core/canvas_restore.h"
#include "ui/core/decoration.h"
#include "ui/core/fonts.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui_component.h"
#include "ui/gfx/canvas.h"
#include "ui/gfx/path.h"
#include "ui/gfx/rrect.h"

namespace qm {

namespace {

constexpr gfx::Color kShadowColor = 0x20000000;

bool anyRadius(const std::array<float, 4>& radii) {
    return std::any_of(radii.begin(), radii.end(), [](float r) { return r != 0; });
}

gfx::RRect rounded(const gfx::Rect& r, const std::array<float, 4>& radii) {
    return gfx::RRect::makeRectRadii(
        r,
        {gfx::Point{radii[0], radii[0]}, {radii[1], radii[1]}, {radii[2], radii[2]}, {radii[3], radii[3]}});
}

// The pixels of a cached layer that are not fully transparent. A layer is mostly the space around its
// text; drawn over the window, only these pixels change anything, so only they are blitted. Kept per
// layer image and thread; an entry whose image has gone no longer matches its key's image.
struct InkEntry {
    std::weak_ptr<const gfx::Image> image;
    gfx::IRect ink;
};

const gfx::IRect& inkOf(const std::shared_ptr<const gfx::Image>& image) {
    thread_local std::unordered_map<const gfx::Image*, InkEntry> known;
    InkEntry& entry = known[image.get()];
    if (entry.image.lock() != image) {
        entry = {image, image->inkBounds()};
        // Entries of images that are gone are dropped now and then.
        if (known.size() > 256) {
            std::erase_if(known, [](const auto& held) { return held.second.image.expired(); });
            return known.at(image.get()).ink;
        }
    }
    return entry.ink;
}

gfx::Paint fillPaint(gfx::Color color) {
    gfx::Paint paint(color);
    paint.setAntiAlias(true);
    return paint;
}

}  // namespace

void UIComponent::paintContent(gfx::Canvas& canvas) {
    const float w = size_.width;
    const float h = size_.height;
    for (const auto& decoration : decorations_) {
        decoration->drawFirst(*this, canvas);
    }
    const bool roundedCorners = anyRadius(cornerRadii_);
    if (shadowSize > 0) {
        const float s = shadowSize;
        const gfx::Paint shadow = fillPaint(kShadowColor);
        if (!roundedCorners && backgroundColor > 0xFEFFFFFFu) {
            // Only what shows beside an opaque background; it reaches one point under its edges.
            gfx::Path beside;
            beside.moveTo(w + s, h + s)
                .lineTo(s, h + s)
                .lineTo(s, h - 1)
                .lineTo(w - 1, h - 1)
                .lineTo(w - 1, s)
                .lineTo(w + s, s)
                .close();
            canvas.drawPath(beside, shadow);
        } else if (!roundedCorners) {
            canvas.drawRect(gfx::Rect::makeLTRB(s, s, w + s, h + s), shadow);
        } else {
            canvas.drawRRect(rounded(gfx::Rect::makeLTRB(s, s, w + s, h + s), cornerRadii_), shadow);
        }
    }
    if (backgroundColor >= 0x01000000u) {
        const gfx::Paint fill = fillPaint(backgroundColor);
        if (roundedCorners) {
            canvas.drawRRect(rounded(gfx::Rect::makeWH(w, h), cornerRadii_), fill);
        } else {
            canvas.drawRect(gfx::Rect::makeWH(w, h), fill);
        }
    }
    draw(canvas);
    if (borderColor >= 0x01000000u && borderWidth > 0) {
        gfx::Paint stroke = fillPaint(borderColor);
        stroke.setStyle(gfx::Paint::Style::Stroke);
        stroke.setStrokeWidth(borderWidth);
        stroke.setPathEffect(borderPathEffect);
        // On the half point, so that a 1-wide border covers whole pixels at scale 1.
        const gfx::Rect edge = gfx::Rect::makeLTRB(0.5f, 0.5f, w - 0.5f, h - 0.5f);
        if (roundedCorners) {
            canvas.drawRRect(rounded(edge, cornerRadii_), stroke);
        } else {
            canvas.drawRect(edge, stroke);
        }
    }
    for (auto decoration = decorations_.rbegin(); decoration != decorations_.rend(); ++decoration) {
        (*decoration)->drawOver(*this, canvas);
    }
}

void UIComponent::paint(gfx::Canvas& canvas, float scale) {
    if (!cached_ || !(scale > 0) || !std::isfinite(scale)) {
        paintContent(canvas);
        return;
    }
    const gfx::Matrix& total = canvas.totalMatrix();
    const gfx::Point fraction{total.transX() - std::floor(total.transX()),
                              total.transY() - std::floor(total.transY())};
    if (scale != layerScale_ || fraction != layerOffset_) {
        layerDirty_ = true;
    }
    const int margin = paintMargin();
    const double deviceMargin = std::ceil(double(margin) * scale);
    const double width = std::ceil(double(size_.width) * scale) + 2 * deviceMargin + 1;
    const double height = std::ceil(double(size_.height) * scale) + 2 * deviceMargin + 1;
    // Too large to address or to keep: paint directly, which gives the same pixels.
    const bool fits = width >= 1 && height >= 1 && width <= gfx::Image::kMaxSide &&
                      height <= gfx::Image::kMaxSide && width * height * 4 <= double(kMaxLayerBytes);
    const gfx::ISize layerSize = fits ? gfx::ISize{int(width), int(height)} : gfx::ISize{0, 0};
    if (layerSurface_ && (!fits || layerSurface_->size() != layerSize)) {
        layerSurface_.reset();
        layerImage_.reset();
    }
    if (!layerSurface_) {
        layerDirty_ = true;
        if (fits) {
            layerSurface_ = canvas.makeSurface(layerSize);
        }
    }
    if (!layerSurface_) {
        paintContent(canvas);
        return;
    }
    const float m = float(deviceMargin);
    if (layerDirty_ || !layerImage_) {
        gfx::Canvas& layer = layerSurface_->canvas();
        // The layer's canvas outlives this paint: a draw that throws must not leave its state there.
        const CanvasRestore restore(layer);
        layer.save();
        layer.clear(gfx::kTransparent);
        layer.scale(scale, scale);
        layer.translate((fraction.x + m) / scale, (fraction.y + m) / scale);
        paintContent(layer);
        layerDirty_ = false;
        layerScale_ = scale;
        layerOffset_ = fraction;
        layerImage_ = layerSurface_->makeImageSnapshot();
    }
    if (layerImage_) {
        canvas.scale(1 / scale, 1 / scale);
        const gfx::IRect& ink = inkOf(layerImage_);
        if (!ink.isEmpty()) {
            const gfx::Rect part = gfx::Rect::makeLTRB(float(ink.left), float(ink.top), float(ink.right),
                                                       float(ink.bottom));
            canvas.drawImageRect(*layerImage_, part, part.makeOffset(-m - fraction.x, -m - fraction.y));
        }
    }
}

void UIComponent::drawDecorationsUnder(gfx::Canvas& canvas) {
    for (const auto& decoration : decorations_) {
        decoration->drawBehind(*this, canvas);
    }
}

void UIComponent::drawDecorationsOver(gfx::Canvas& canvas) {
    for (auto decoration = decorations_.rbegin(); decoration != decorations_.rend(); ++decoration) {
        (*decoration)->drawAfterChildren(*this, canvas);
    }
}

gfx::Font UIComponent::font() {
    if (fontDirty_) {
        const auto* size = styles_.find<styles::TextSize>();
        const auto* weight = styles_.find<styles::TextWeight>();
        const auto* italic = styles_.find<styles::TextItalic>();
        const auto* family = styles_.find<styles::TextTypeFace>();
        gfx::FontStyle style;
        style.weight = !weight ? 400 : weight->value() == 2 ? 700 : weight->value() == 0 ? 300 : 400;
        style.slant =
            italic && italic->value() ? gfx::FontStyle::Slant::Italic : gfx::FontStyle::Slant::Upright;
        gfx::Font made(Fonts::typeface(family ? family->value() : std::wstring(), style),
                       size ? size->value() : 10);
        made.setSubpixel(true);
        font_ = made;
        fontDirty_ = false;
    }
    return font_;
}

gfx::Paint UIComponent::textPaint() {
    if (textPaintDirty_) {
        const auto* color = styles_.find<styles::TextColor>();
        gfx::Paint made(color ? color->value() : gfx::Color(0xFFFFFFFF));
        made.setAntiAlias(true);
        textPaint_ = made;
        textPaintDirty_ = false;
    }
    return textPaint_;
}

float UIComponent::measureText(const gfx::Font& font, std::wstring_view text, gfx::Rect* bounds) const {
    const float scale = uiScale();
    gfx::Font scaled = font;
    scaled.setSize(font.size() * scale);
    // Widened on the stack piece by piece: a long text measured whole would otherwise be copied
    // whole, fresh memory for every layout of it. The sum and the union come out as in one go.
    constexpr std::size_t kPiece = 128;
    std::array<char32_t, kPiece> piece;
    float advance = 0;
    gfx::Rect ink;
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(kPiece, text.size() - at);
        std::copy(text.begin() + std::ptrdiff_t(at), text.begin() + std::ptrdiff_t(at + n), piece.begin());
        gfx::Rect pieceInk;
        const float pieceAdvance =
            scaled.measureText(std::u32string_view(piece.data(), n), bounds ? &pieceInk : nullptr);
        ink.join(pieceInk.makeOffset(advance, 0));
        advance += pieceAdvance;
        at += n;
    } while (at < text.size());
    if (bounds) {
        *bounds =
            gfx::Rect::makeLTRB(ink.left / scale, ink.top / scale, ink.right / scale, ink.bottom / scale);
    }
    return advance / scale;
}

}  // namespace qm
