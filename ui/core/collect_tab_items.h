// CollectTabItems: gathers the Tab candidates of a subtree in tree pre-order: focusable components
// with a tab index other than -1 that are shown. Hidden subtrees are walked but yield nothing.
#pragma once

#include <vector>

#include <boost/shared_ptr.hpp>

#include "ui/core/traverser.h"

namespace qm {

class CollectTabItems : public Traverser {
  public:
    explicit CollectTabItems(std::vector<boost::shared_ptr<UIComponent>>* items) : items(items) {}

    bool test(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& rect) override;
    bool pre(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& rect) override;
    bool post(const boost::shared_ptr<UIComponent>& component, const gfx::Rect& rect) override;

    std::vector<boost::shared_ptr<UIComponent>>* items;
};

}  // namespace qm
