// The gallery page of pictures: every bundle icon at three scales, plain and recoloured, the bitmap
// modes with a nine-patch, and a list and a grid of coloured boxes.
#pragma once

#include "ui/core/ui_component.h"

namespace qm::gallery {

// Icons and "red.png" come from the resources folder in force (initResourceFolder).
UIComponent::Ptr makePicturesPage();

}  // namespace qm::gallery
