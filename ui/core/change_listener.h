// ChangeListener: a component's listener of a set of aspect keys; its slot fires once per update in
// which any of the keys changed.
#pragma once

#include <vector>

#include "sdk/src/common/util/event_slot.h"
#include "ui/core/change_set.h"

namespace qm {

class UIComponent;

struct ChangeListener {
    // Sorted by address, so that equal sets compare equal whatever order they were given in.
    std::vector<ChangeKey> keys;
    EventSlot<UIComponent&> changed;
};

}  // namespace qm
