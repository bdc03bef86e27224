/*
 * Drives a ClickHandler attached to a box through the UI's mouse dispatch and checks which of its
 * events fire and in what order. A press changes the pressed state, and the release ends it and
 * clicks only if the pointer is still over the box. Double clicks and detaching in the middle of a
 * press are covered as well.
 */
#include "ui/core/click_handler.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/core/handler_fixture.h"
#include "ui/core/ui.h"

namespace qm {
namespace {

using testing::PointerForm;
using Lines = std::vector<std::string>;

// Records each event as its name and the kind of the mouse event that caused it, so one comparison
// covers both order and cause. The callbacks capture this, so a Log must not be moved or copied
// once it is watching.
struct Log {
    boost::shared_ptr<const void> token = boost::make_shared<const int>(0);
    Lines lines;
    void watch(ClickHandler& h) {
        const auto add = [this](EventSlot<UIComponent&, MouseEvent&>& slot, std::string name) {
            slot.connect(token, [this, name](UIComponent&, MouseEvent& e) {
                lines.push_back(name + " " + std::to_string(e.kind()));
            });
        };
        add(h.clicked, "clicked");
        add(h.pressedChanged, "pressed-changed");
        add(h.hoverChanged, "hover-changed");
    }
};

// What the window host does with the second click of a double click.
void doubleClick(UI& ui) {
    ui.dispatchMouseDown(0);
    ui.dispatchMouseUp(0);
    // A false result means nobody took the double click, and the second click is then sent as an
    // ordinary press.
    if (!ui.dispatchDoubleClick(0)) {
        ui.dispatchMouseDown(0);
    }
    ui.dispatchMouseUp(0);
}

TEST(ClickHandler, AReleaseOverTheComponentClicks) {
    PointerForm f;
    ClickHandler h;
    h.attach(f.box);
    Log log;
    log.watch(h);
    f.toBox();
    f.ui->dispatchMouseDown(0);
    EXPECT_TRUE(h.isPressed());
    f.ui->dispatchMouseUp(0);
    EXPECT_FALSE(h.isPressed());
    EXPECT_EQ(log.lines, (Lines{"hover-changed 4", "pressed-changed 1", "pressed-changed 2", "clicked 2"}));
}

TEST(ClickHandler, AReleaseOutsideChangesThePressedStateTwiceAndDoesNotClick) {
    PointerForm f;
    ClickHandler h;
    h.attach(f.box);
    f.toBox();
    // Watching starts after the pointer is on the box, so the entering hover change is not in the
    // expected lines.
    Log log;
    log.watch(h);
    f.ui->dispatchMouseDown(0);
    f.toOutside();
    f.ui->dispatchMouseUp(0);
    EXPECT_EQ(log.lines, (Lines{"pressed-changed 1", "hover-changed 5", "pressed-changed 2"}));
}

TEST(ClickHandler, ADoubleClickIsOneClickAndADoubleWithAListenerAndTwoClicksWithout) {
    for (bool listening : {true, false}) {
        PointerForm f;
        ClickHandler h;
        h.attach(f.box);
        f.toBox();
        int clicks = 0, doubles = 0;
        const auto token = boost::make_shared<const int>(0);
        h.clicked.connect(token, [&](UIComponent&, MouseEvent&) { ++clicks; });
        if (listening) {
            h.doubleClicked.connect(token, [&](UIComponent& c, MouseEvent& e) {
                EXPECT_EQ(&c, f.box.get());
                EXPECT_EQ(e.kind(), MouseEvent::kDoubleClick);
                ++doubles;
            });
        }
        doubleClick(*f.ui);
        // With a listener the second press is taken as the double click and its release adds no
        // click. Without one it is a normal press, so both releases click.
        EXPECT_EQ(clicks, listening ? 1 : 2) << listening;
        EXPECT_EQ(doubles, listening ? 1 : 0) << listening;
    }
}

TEST(ClickHandler, DetachStopsDoubleClicksAndEndsAPress) {
    PointerForm f;
    ClickHandler h;
    h.attach(f.box);
    f.toBox();
    int doubles = 0;
    const auto token = boost::make_shared<const int>(0);
    h.doubleClicked.connect(token, [&](UIComponent&, MouseEvent&) { ++doubles; });
    Log log;
    log.watch(h);
    f.ui->dispatchMouseDown(0);
    h.detach();
    EXPECT_FALSE(h.isPressed());
    // Detaching while pressed reports the end of the press itself, with a kind of its own and no
    // click.
    EXPECT_EQ(log.lines, (Lines{"pressed-changed 1", "pressed-changed 6"}));
    EXPECT_FALSE(f.ui->dispatchDoubleClick(0));
    EXPECT_EQ(doubles, 0);
}

TEST(ClickHandler, TheRightButtonDoesNotPressByDefault) {
    PointerForm f;
    ClickHandler h;
    h.attach(f.box);
    f.toBox();
    // False means that no component took the press.
    EXPECT_FALSE(f.ui->dispatchMouseDown(1));
    EXPECT_FALSE(h.isPressed());
}

}  // namespace
}  // namespace qm
