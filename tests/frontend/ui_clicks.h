// Clicks for headless window tests: a press and release at the centre of a component, routed by
// the UI as the window would route the pointer, then the update pass.
#pragma once

#include <boost/shared_ptr.hpp>

#include "ui/core/ui.h"
#include "ui/core/ui_component.h"

namespace qm::test {

inline void clickCentre(UI& ui, const UIComponent& component) {
    const gfx::Rect rect = component.windowRect();
    ui.dispatchMouseMoveTo((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    ui.dispatchMouseDown(0);
    ui.dispatchMouseUp(0);
    ui.processPendingUpdates();
}

}  // namespace qm::test
