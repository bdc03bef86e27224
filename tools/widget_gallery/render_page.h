// Renders a component tree off-screen, sized to what it needs, into a picture.
#pragma once

#include <functional>
#include <memory>

#include "ui/core/ui_component.h"
#include "ui/gfx/image.h"

namespace qm {
class UI;
}

namespace qm::gallery {

// The tree laid out at its preferred size in a UI of that scale, drawn by the UI's render pass.
// beforeDraw, when given, runs once the tree is laid out (to move the pointer or the focus, say);
// what it changes is processed before drawing.
std::shared_ptr<const gfx::Image> renderPage(const UIComponent::Ptr& page, float scale = 1,
                                             const std::function<void(UI&)>& beforeDraw = {});

}  // namespace qm::gallery
