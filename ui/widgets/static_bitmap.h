// StaticBitmap: a component showing a raster image at its natural size (mode 0), stretched (1),
// fitted with its aspect kept and centred (2), or as a nine-patch around centerRect (3).
#pragma once

#include <cstdint>
#include <memory>

#include "ui/core/ui_component.h"
#include "ui/gfx/image.h"
#include "ui/gfx/irect.h"
#include "ui/gfx/sampling.h"

namespace qm {

class StaticBitmap : public UIComponent {
  public:
    static constexpr std::int32_t kNaturalSize = 0;
    static constexpr std::int32_t kStretch = 1;
    static constexpr std::int32_t kAspectFit = 2;
    static constexpr std::int32_t kNinePatch = 3;

    // Set with setProperty. An image counts only when both its sides are at least 1 pixel.
    std::shared_ptr<const gfx::Image> image;
    std::int32_t mode = kNaturalSize;
    // The nine-patch's stretchable centre in image pixels; clamped into the image when drawn.
    gfx::IRect centerRect;
    gfx::SamplingOptions sampling{gfx::FilterMode::Linear};

    void update(const ChangeSet& changes) override;
    void layout() override;
    void draw(gfx::Canvas& canvas) override;

  private:
    bool hasImage() const { return image && image->width() > 0 && image->height() > 0; }
};

}  // namespace qm
