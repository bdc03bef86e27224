// Renders a component tree off-screen, sized to what it needs, into a picture.
#pragma once

#include <memory>

#include "ui/core/ui_component.h"
#include "ui/gfx/image.h"

namespace qm::gallery {

// The tree laid out at its preferred size in a UI of that scale, drawn by the UI's render pass.
std::shared_ptr<const gfx::Image> renderPage(const UIComponent::Ptr& page, float scale = 1);

}  // namespace qm::gallery
