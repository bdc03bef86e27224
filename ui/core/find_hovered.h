// FindHovered: the walk that finds the front-most, deepest component under a point. Run with the
// reverse flag, so that children are tried front-most first; the first component accepted after its
// children ends the walk.
#pragma once

#include <boost/shared_ptr.hpp>

#include "ui/core/traverser.h"
#include "ui/gfx/point.h"

namespace qm {

class FindHovered : public Traverser {
  public:
    // point in UI units; result receives the component found and is left alone otherwise.
    FindHovered(gfx::Point point, boost::shared_ptr<UIComponent>* result, bool mouseEnabledOnly)
        : point(point), result(result), mouseEnabledOnly(mouseEnabledOnly) {}

    bool test(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& rect) override;
    bool pre(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& rect) override;
    bool post(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& rect) override;

    gfx::Point point;
    boost::shared_ptr<UIComponent>* result;
    // Components that are not mouse-enabled are searched through but never found, and children of a
    // parent whose children are not mouse-enabled are skipped.
    bool mouseEnabledOnly;
};

}  // namespace qm
