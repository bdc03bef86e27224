/*
 * Appends each focusable, shown component whose tab index is not -1 to the caller's vector, which
 * is neither cleared nor sorted here.
 */
#include "ui/core/collect_tab_items.h"

#include "ui/core/ui_component.h"

namespace qm {

bool CollectTabItems::test(const boost::shared_ptr<UIComponent>&, const gfx::Rect&) {
    return true;
}

bool CollectTabItems::pre(const boost::shared_ptr<UIComponent>& component, const gfx::Rect&) {
    if (component->isFocusable() && component->tabIndex() != -1 && component->isShown()) {
        items->push_back(component);
    }
    // False lets the walk go on.
    return false;
}

bool CollectTabItems::post(const boost::shared_ptr<UIComponent>&, const gfx::Rect&) {
    return false;
}

}  // namespace qm
