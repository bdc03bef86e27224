/*
 * Walks a component tree depth first: test, pre, the children, then post, with each rectangle's
 * top left passed down as the children's origin. A true from pre or post unwinds every level, so
 * the open ancestors get no post.
 */
#include <vector>

#include "ui/core/traverser.h"
#include "ui/core/ui_component.h"

namespace qm {

bool traverse(gfx::Point origin, const boost::shared_ptr<UIComponent>& component, Traverser& traverser,
              bool reverse) {
    const gfx::Size size = component->size();
    // A child at (5, 5) under a parent rectangle starting at (10, 20) starts at (15, 25).
    const gfx::Rect rect =
        component->parent() ? gfx::Rect::makeXYWH(component->position().x + origin.x,
                                                  component->position().y + origin.y, size.width, size.height)
                            : gfx::Rect::makeWH(size.width, size.height);
    if (!traverser.test(component, rect)) {
        // Skips this subtree only; the caller goes on to the next sibling.
        return false;
    }
    if (traverser.pre(component, rect)) {
        return true;
    }
    // A copy: visitors may change the tree.
    const std::vector<boost::shared_ptr<UIComponent>> children = component->children();
    if (reverse) {
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            if (traverse(rect.topLeft(), *child, traverser, reverse)) {
                return true;
            }
        }
    } else {
        for (const auto& child : children) {
            if (traverse(rect.topLeft(), child, traverser, reverse)) {
                return true;
            }
        }
    }
    return traverser.post(component, rect);
}

}  // namespace qm
