// Render: the traverser of the render pass. It skips hidden components and subtrees whose painted
// bounds miss the clip, and paints each other component with its decorations, layer paint and clip
// around its children. A subtree under a colour filter is drawn from its kept filtered picture.
#pragma once

#include <vector>

#include "ui/core/traverser.h"
#include "ui/gfx/region.h"

namespace qm {

namespace gfx {
class Canvas;
}

class Render final : public Traverser {
  public:
    // clip is in UI units; scale is the device pixels per UI unit.
    Render(gfx::Canvas& canvas, gfx::Region clip, float scale)
        : canvas_(canvas), clip_(std::move(clip)), renderScale_(scale) {}

    bool test(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& rect) override;
    bool pre(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& rect) override;
    bool post(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& rect) override;

  private:
    // Draws the subtree's kept filtered picture, made again first when stale; false when the subtree
    // must go through a layer instead (no filter, a turned or skewed matrix, no surface to keep).
    bool drawFilteredLayer(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& bounds);

    gfx::Canvas& canvas_;
    gfx::Region clip_;
    // False while filling a filtered picture, which holds the whole subtree whatever the clip.
    bool clipped_ = true;
    float renderScale_;
    // The component whose subtree was drawn from its filtered picture: its descendants are skipped.
    const UIComponent* kept_ = nullptr;
    // The component whose filtered picture this pass fills: already at the canvas's matrix, without
    // its decorations (drawn outside the picture) and through its layer paint's filter alone.
    const UIComponent* filling_ = nullptr;
    // The save count before each open component's own save.
    std::vector<int> saves_;
};

}  // namespace qm
