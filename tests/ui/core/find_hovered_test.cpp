/*
 * Checks which component a point hits in a small scene of overlapping and nested rectangles. Scene
 * lays the components out once, and at() turns the component found into a name, so the tests
 * compare plain strings. The tests vary the point, the mouse flags and the visibility.
 */
#include "ui/core/find_hovered.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/ui/core/component_fixture.h"

namespace qm {
namespace {

using testing::make;
using Ptr = UIComponent::Ptr;

// root 100 x 100 holding back (10, 10, 50 x 50) holding inner (10, 10, 20 x 20), and front
// (40, 40, 30 x 30) added later, so it lies in front of back where they overlap.
struct Scene {
    boost::shared_ptr<UI> ui = testing::makeUI();
    Ptr back = make();
    Ptr inner = make();
    Ptr front = make();

    Scene() {
        ui->root()->addChild(back);
        back->addChild(inner);
        ui->root()->addChild(front);
        back->anchorTopLeft(10, 10);
        back->setFixedSize(50, 50);
        inner->anchorTopLeft(10, 10);
        inner->setFixedSize(20, 20);
        front->anchorTopLeft(40, 40);
        front->setFixedSize(30, 30);
        // Positions must be laid out before a point is looked up, so the pass runs after the last
        // anchor and size.
        ui->processPendingUpdates();
    }

    std::string at(gfx::Point p, bool mouseEnabledOnly = true) {
        const Ptr found = ui->findComponentAt(p, mouseEnabledOnly);
        if (!found) {
            return "none";
        }
        for (auto [name, c] : {std::pair{"back", back}, {"inner", inner}, {"front", front}}) {
            if (found == c) {
                return name;
            }
        }
        return found == ui->root() ? "root" : "other";
    }
};

TEST(FindHovered, FindsTheFrontMostDeepestComponentWithRightAndBottomEdgesOutside) {
    struct Case {
        gfx::Point point;
        const char* expected;
    };
    // In root coordinates inner covers 20 up to 40, back 10 up to 60 and front 40 up to 70, each
    // without its upper bound. So x = 40 at y = 25 is already past inner and gives back, and x =
    // 60 at y = 30 is past back and gives root.
    const Case cases[] = {
        {{25, 25}, "inner"},         {{20, 20}, "inner"}, {{40, 25}, "back"},
        {{39.99f, 39.99f}, "inner"}, {{45, 45}, "front"}, {{60, 30}, "root"},
        {{59.99f, 30}, "back"},      {{100, 50}, "none"}, {{-1, -1}, "none"},
    };
    for (const Case& c : cases) {
        Scene s;
        EXPECT_EQ(s.at(c.point), c.expected) << c.point.x << "," << c.point.y;
    }
}

TEST(FindHovered, MouseDisabledComponentsAreSearchedThroughButNotFound) {
    Scene s;
    s.back->setMouseEnabled(false);
    EXPECT_EQ(s.at({25, 25}), "inner");
    EXPECT_EQ(s.at({40, 25}), "root");
    EXPECT_EQ(s.at({40, 25}, false), "back");
    // The first flag took only back itself out of the search. This one also hides inner from it,
    // so the point falls through to root. A lookup with mouseEnabledOnly false ignores both flags.
    s.back->setChildrenMouseEnabled(false);
    EXPECT_EQ(s.at({25, 25}), "root");
    EXPECT_EQ(s.at({25, 25}, false), "inner");
}

TEST(FindHovered, HiddenComponentsAndTheirChildrenAreSkipped) {
    Scene s;
    s.front->setVisible(false);
    // The point (45, 45) lies in both front and back, so hiding front uncovers back.
    EXPECT_EQ(s.at({45, 45}), "back");
    s.back->setVisible(false);
    EXPECT_EQ(s.at({25, 25}), "root");
}

}  // namespace
}  // namespace qm
