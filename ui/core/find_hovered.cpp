/*
 * Hit-tests a point against a component tree: test turns away components that are invisible or do
 * not contain the point, and post stores the first one it may accept and ends the walk by
 * returning true.
 */
#include "ui/core/find_hovered.h"

#include "ui/core/ui_component.h"

namespace qm {

bool FindHovered::test(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& rect) {
    if (!component->isVisible()) {
        return false;
    }
    if (mouseEnabledOnly) {
        const UIComponent::Ptr parent = component->parent();
        if (parent && !parent->childrenMouseEnabled()) {
            return false;
        }
    }
    // Moves the hit rectangle by the corner of rect, to compare it in the same coordinates as
    // point.
    const gfx::Rect hit = component->hitRect().makeOffset(rect.left, rect.top);
    // Left and top edges inside, right and bottom outside.
    return point.x >= hit.left && point.x < hit.right && point.y >= hit.top && point.y < hit.bottom;
}

bool FindHovered::pre(const boost::shared_ptr<UIComponent>&, const gfx::Rect&) {
    return false;
}

bool FindHovered::post(const boost::shared_ptr<UIComponent>& component, const gfx::Rect&) {
    if (mouseEnabledOnly && !component->isMouseEnabled()) {
        return false;
    }
    *result = component;
    return true;
}

}  // namespace qm
