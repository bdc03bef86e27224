// A UI with one 100 x 50 component at (10, 10) holding a 20 x 20 child at (5, 5), driven through
// the UI's entry points as the window host drives them (scale 1: pixels are UI units).
#pragma once

#include "tests/ui/core/component_fixture.h"

namespace qm::testing {

struct PointerForm {
    boost::shared_ptr<UI> ui = makeUI();
    UIComponent::Ptr box = make();
    UIComponent::Ptr child = make();
    UIComponent::Ptr outside = make();

    PointerForm() {
        ui->root()->setFixedSize(200, 100);
        ui->root()->addChild(box);
        ui->root()->addChild(outside);
        box->addChild(child);
        box->anchorTopLeft(10, 10);
        box->setFixedSize(100, 50);
        child->anchorTopLeft(5, 5);
        child->setFixedSize(20, 20);
        outside->anchorTopLeft(150, 10);
        outside->setFixedSize(20, 20);
        ui->processPendingUpdates();
    }

    // Points inside the box but not on the child, on the child, and on the other component.
    void toBox() { ui->dispatchMouseMoveTo(80, 40); }
    void toChild() { ui->dispatchMouseMoveTo(20, 20); }
    void toOutside() { ui->dispatchMouseMoveTo(155, 15); }
};

}  // namespace qm::testing
