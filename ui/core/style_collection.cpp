/*
 * Combines two key-ordered maps of style values. merge turns the other collection's effective
 * values into explicit ones here, while inheritFrom fills only inherited slots, so an explicit
 * value keeps hiding its parent's. Keys the other side lacks stay untouched.
 */
#include "ui/core/style_collection.h"

namespace qm {

bool StyleCollection::merge(const StyleCollection& other) {
    bool changed = false;
    for (const auto& [key, value] : other.values_) {
        const auto at = values_.lower_bound(key);
        if (at != values_.end() && at->first == key) {
            // The call stands left of the || so that it still runs once changed is true.
            changed = at->second->setFrom(*value) || changed;
        } else {
            values_.emplace_hint(at, key, value->clone(false));
            changed = true;
        }
    }
    return changed;
}

std::vector<StyleKey> StyleCollection::inheritFrom(const StyleCollection& parent) {
    std::vector<StyleKey> changed;
    for (const auto& [key, value] : parent.values_) {
        const auto at = values_.lower_bound(key);
        if (at != values_.end() && at->first == key) {
            // An explicit value takes the new inherited one but returns false, so its key is not
            // listed.
            if (at->second->inheritFrom(*value))
                changed.push_back(key);
        } else {
            values_.emplace_hint(at, key, value->clone(true));
            changed.push_back(key);
        }
    }
    return changed;
}

StyleValue* StyleCollection::find(StyleKey key) {
    const auto at = values_.find(key);
    return at == values_.end() ? nullptr : at->second.get();
}

const StyleValue* StyleCollection::find(StyleKey key) const {
    const auto at = values_.find(key);
    return at == values_.end() ? nullptr : at->second.get();
}

}  // namespace qm
