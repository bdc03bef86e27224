// The gallery page of containers: a screen with an open warning and an expanded details panel,
// covered by an error-dialog-like pop-up on a half-black backdrop.
#pragma once

#include "ui/core/ui_component.h"

namespace qm::gallery {

UIComponent::Ptr makeContainersPage();

}  // namespace qm::gallery
