// The gallery page of scrolling: a long list in a scroller, scrolled part way, with its bar beside it;
// a short list whose bar, without auto-hide, fills its track; a horizontal strip with its bar; edit
// boxes (single-line with the focus and a selection, multi-line, vertical) and folder fields (valid
// and invalid). Each demonstration is one row of the page.
#pragma once

#include "ui/core/ui.h"
#include "ui/core/ui_component.h"

namespace qm::gallery {

UIComponent::Ptr makeScrollingPage();
// The first frame: the edit boxes without the focus hide their carets.
void prepareScrollingPage(UI& ui);

}  // namespace qm::gallery
