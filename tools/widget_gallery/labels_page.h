// The gallery page of labels: plain, bold, underlined and linked spans, the three alignments, word
// wrap, the ellipsis, and the vertical and upside-down modes, each in a text preset.
#pragma once

#include "ui/core/ui_component.h"

namespace qm::gallery {

UIComponent::Ptr makeLabelsPage();

}  // namespace qm::gallery
