// Traverser: a visitor of a component subtree. traverse walks the tree, handing each component its
// traversal rectangle: the sum of the positions along the path (transforms are not applied).
#pragma once

#include <boost/shared_ptr.hpp>

#include "ui/gfx/point.h"
#include "ui/gfx/rect.h"

namespace qm {

class UIComponent;

class Traverser {
  public:
    virtual ~Traverser() = default;

    // Whether the component and its subtree are visited at all.
    virtual bool test(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& rect) = 0;
    // Before the children; true ends the whole walk.
    virtual bool pre(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& rect) = 0;
    // After the children; true ends the whole walk.
    virtual bool post(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& rect) = 0;
};

// Walks the subtree of component; reverse visits children back to front. A component without a
// parent (the root) has the rectangle (0, 0, size) whatever origin and position. Returns true when
// a pre or post ended the walk.
bool traverse(gfx::Point origin, const boost::shared_ptr<UIComponent>& component, Traverser& traverser,
              bool reverse);

}  // namespace qm
