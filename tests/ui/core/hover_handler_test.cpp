/*
 * Checks that a HoverHandler follows the pointer over its component, with or without the children,
 * and stops after a detach. PointerForm moves the pointer between the box, its child and a
 * component outside, and the tests read hovered() and the hoverChanged events.
 */
#include "ui/core/hover_handler.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/core/handler_fixture.h"
#include "ui/core/mouse_event.h"
#include "ui/core/ui.h"

namespace qm {
namespace {

using testing::PointerForm;

TEST(HoverHandler, WithChildrenTheWholeSubtreeCountsWithoutOnlyTheComponent) {
    struct Case {
        bool includeChildren;
        bool overChild;
        std::vector<int> changes;  // kinds of the hoverChanged events after entering the box
    };
    // Moving from the box onto the child gives a leave and then an enter when children count, so
    // the handler ends up hovered again. Without children only the leave comes.
    const Case cases[] = {
        {true, true, {MouseEvent::kLeave, MouseEvent::kEnter}},
        {false, false, {MouseEvent::kLeave}},
    };
    for (const Case& c : cases) {
        PointerForm f;
        HoverHandler h;
        h.includeChildren = c.includeChildren;
        h.attach(f.box);
        f.toBox();
        EXPECT_TRUE(h.hovered());
        std::vector<int> changes;
        const auto token = boost::make_shared<const int>(0);
        // Connected after the pointer has entered the box, so that first enter is not in the list.
        h.hoverChanged.connect(token, [&](UIComponent& comp, MouseEvent& e) {
            EXPECT_EQ(&comp, f.box.get());
            changes.push_back(e.kind());
        });
        f.toChild();
        EXPECT_EQ(h.hovered(), c.overChild) << c.includeChildren;
        EXPECT_EQ(changes, c.changes) << c.includeChildren;
        f.toOutside();
        EXPECT_FALSE(h.hovered());
    }
}

TEST(HoverHandler, DetachForgetsTheHoverAndStopsListening) {
    PointerForm f;
    HoverHandler h;
    h.attach(f.box);
    f.toBox();
    h.detach();
    EXPECT_FALSE(h.hovered());
    // Leaving and coming back makes a new enter on the box, which would set the hover again if the
    // handler still listened.
    f.toOutside();
    f.toBox();
    EXPECT_FALSE(h.hovered());
    EXPECT_EQ(h.component(), nullptr);
}

}  // namespace
}  // namespace qm
