// A section of the buttons page: a small screen with an open warning and an expanded details panel,
// covered by an error-dialog-like pop-up on a half-black backdrop.
#pragma once

#include "ui/core/ui_component.h"

namespace qm::gallery {

inline constexpr float kPopupSectionWidth = 656;
inline constexpr float kPopupSectionHeight = 264;
UIComponent::Ptr makePopupSection();

}  // namespace qm::gallery
