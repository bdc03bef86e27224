// How a shape is drawn: colour, fill or stroke, stroke width, anti-aliasing, dashes, blend mode and
// an optional colour filter.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "ui/gfx/blend_mode.h"
#include "ui/gfx/color.h"
#include "ui/gfx/color_matrix.h"
#include "ui/gfx/dash_effect.h"

namespace qm::gfx {

class Paint {
  public:
    enum class Style : std::uint8_t { Fill, Stroke };

    Paint() = default;
    explicit Paint(Color c) : color_(c) {}

    Color color() const { return color_; }
    void setColor(Color c) { color_ = c; }
    std::uint8_t alpha() const { return alphaOf(color_); }
    void setAlpha(std::uint8_t a) { color_ = withAlpha(color_, a); }

    Style style() const { return style_; }
    void setStyle(Style s) { style_ = s; }

    // 0 draws a hairline: one device pixel wide whatever the matrix. Negative or non-finite
    // widths are ignored.
    float strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(float w) {
        if (w >= 0 && std::isfinite(w)) {
            strokeWidth_ = w;
        }
    }

    bool isAntiAlias() const { return antiAlias_; }
    void setAntiAlias(bool aa) { antiAlias_ = aa; }

    BlendMode blendMode() const { return blendMode_; }
    void setBlendMode(BlendMode m) { blendMode_ = m; }

    const std::shared_ptr<const DashEffect>& pathEffect() const { return pathEffect_; }
    void setPathEffect(std::shared_ptr<const DashEffect> e) { pathEffect_ = std::move(e); }

    const std::optional<ColorMatrix>& colorFilter() const { return colorFilter_; }
    void setColorFilter(std::optional<ColorMatrix> m) { colorFilter_ = std::move(m); }

    bool operator==(const Paint& o) const;

  private:
    Color color_ = kBlack;
    Style style_ = Style::Fill;
    float strokeWidth_ = 0;
    bool antiAlias_ = false;
    BlendMode blendMode_ = BlendMode::SrcOver;
    std::shared_ptr<const DashEffect> pathEffect_;
    std::optional<ColorMatrix> colorFilter_;
};

}  // namespace qm::gfx
