// HListContainer: a list laid out left to right, a type of its own for widgets to derive from.
#pragma once

#include "ui/widgets/list_container.h"

namespace qm {

class HListContainer : public ListContainer {
  public:
    HListContainer() : ListContainer(kHorizontal) {}
};

}  // namespace qm
