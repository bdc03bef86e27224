// The gallery page of buttons: every appearance state, the five icon positions, disabled buttons, a
// loading icon and a busy button bar.
#pragma once

#include "ui/core/ui_component.h"

namespace qm::gallery {

UIComponent::Ptr makeButtonsPage();

}  // namespace qm::gallery
