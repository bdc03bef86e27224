// Render: the traverser of the render pass. It skips hidden components and subtrees whose painted
// bounds miss the clip, and paints each other component with its decorations, layer paint and clip
// around its children.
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
    gfx::Canvas& canvas_;
    gfx::Region clip_;
    float renderScale_;
    // The save count before each open component's own save.
    std::vector<int> saves_;
};

}  // namespace qm
