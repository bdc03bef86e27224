// VListContainer: a list laid out top to bottom, a type of its own for widgets to derive from.
#pragma once

#include "ui/widgets/list_container.h"

namespace qm {

class VListContainer : public ListContainer {
  public:
    VListContainer() : ListContainer(kVertical) {}
};

}  // namespace qm
