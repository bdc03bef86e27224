// VScrollbar: the vertical scroll bar that screens place beside their scrollers.
#pragma once

#include "ui/widgets/scrollbar.h"

namespace qm {

class VScrollbar : public Scrollbar {
  public:
    VScrollbar() { setProperty(orientation, Orientation::Vertical); }
};

}  // namespace qm
