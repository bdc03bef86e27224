/*
 * Collects invalidated keys, but records single ones only after the first clear().
 */
#include "ui/core/change_set.h"

namespace qm {

ChangeSet::ChangeSet() {
    keys_.max_load_factor(1.0f);
}

void ChangeSet::add(ChangeKey key) {
    if (!everything_) {
        keys_.insert(key);
    }
}

void ChangeSet::clear() {
    everything_ = false;
    keys_.clear();
}

}  // namespace qm
