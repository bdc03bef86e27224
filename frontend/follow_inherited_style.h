// Ending an explicit style value so that it follows the inherited one again, at once.
#pragma once

#include "ui/core/ui_component.h"

namespace qm {

// clearStyle leaves the old value in place until the parent's own styles change next; the parent's
// current value is taken over first, so the component shows the inherited value right away.
template <class Tag>
void followInheritedStyle(UIComponent& component) {
    if (const UIComponent::Ptr parent = component.parent())
        component.setStyle<Tag>(parent->styles().value<Tag>());
    component.clearStyle<Tag>();
}

}  // namespace qm
