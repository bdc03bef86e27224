// The gallery page of scrolling: a long list in a scroller, scrolled part way, with its bar beside it;
// a short list whose bar, without auto-hide, fills its track; and a horizontal strip with its bar.
// Each demonstration is one row of the page.
#pragma once

#include "ui/core/ui_component.h"

namespace qm::gallery {

UIComponent::Ptr makeScrollingPage();

}  // namespace qm::gallery
