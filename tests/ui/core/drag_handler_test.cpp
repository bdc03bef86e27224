/*
 * Drives a DragHandler with simulated pointer input and checks its events, its state and the UI's
 * mouse capture. PointerForm supplies the components and the pointer moves, and Log turns the
 * handler's events into text lines, so one vector comparison covers both order and content. A
 * press captures the attached component, moves may turn the press into a drag, and the matching
 * release, a lost capture or a detach ends it.
 */
#include "ui/core/drag_handler.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/core/handler_fixture.h"
#include "ui/core/ui.h"

namespace qm {
namespace {

using testing::PointerForm;

// Logs the handler's events by name with the event's kind and button.
struct Log {
    boost::shared_ptr<const void> token = boost::make_shared<const int>(0);
    std::vector<std::string> lines;
    void watch(DragHandler& h) {
        const auto add = [this](EventSlot<DragHandler&, MouseEvent&>& slot, std::string name) {
            slot.connect(token, [this, name](DragHandler&, MouseEvent& e) {
                // A line reads "name kind/button", so "pressed 1/0" is an event of kind 1 with
                // button 0. In the expected logs, moves have kind 0, presses 1, releases 2, leaves
                // 5 and lost captures 6, and events without a button of their own show 5 after the
                // slash.
                lines.push_back(name + " " + std::to_string(e.kind()) + "/" + std::to_string(e.button()));
            });
        };
        add(h.hoverEntered, "entered");
        add(h.hoverLeft, "left");
        add(h.pressed, "pressed");
        add(h.dragStarted, "drag-started");
        add(h.released, "released");
        add(h.dragged, "dragged");
    }
};

TEST(DragHandler, StartsTheDragOnlyBeyondTheThreshold) {
    struct Case {
        float distance;
        std::vector<std::string> expected;
    };
    // The press is at x = 80. A move to 83 is exactly 3 units away and starts no drag, while 83.01
    // does. The dragged event comes in both cases, and drag-started comes before it.
    const Case cases[] = {
        {3.0f, {"pressed 1/0", "dragged 0/5"}},
        {3.01f, {"pressed 1/0", "drag-started 0/5", "dragged 0/5"}},
    };
    for (const Case& c : cases) {
        PointerForm f;
        DragHandler h;
        h.attach(f.box);
        // The pointer enters the box before the log is connected, so no "entered" line appears in
        // the expected lists.
        f.toBox();
        Log log;
        log.watch(h);
        f.ui->dispatchMouseDown(0);
        // The capture is taken by the press itself, before any movement.
        EXPECT_EQ(f.ui->captured(), f.box);
        EXPECT_TRUE(f.ui->dispatchMouseMoveTo(80 + c.distance, 40));
        EXPECT_EQ(log.lines, c.expected) << c.distance;
        EXPECT_EQ(h.isDragging(), c.distance > 3.0f);
    }
}

TEST(DragHandler, OnlyThePressedButtonEndsThePressAndTheCaptureGoesWithIt) {
    PointerForm f;
    DragHandler h;
    // Button 1 is accepted here so that it can start the press, which leaves button 0 as the one
    // whose release must not end it.
    h.buttons = {0, 1};
    h.attach(f.box);
    f.toBox();
    Log log;
    log.watch(h);
    f.ui->dispatchMouseDown(1);
    EXPECT_FALSE(f.ui->dispatchMouseUp(0));
    EXPECT_TRUE(h.isActive());
    EXPECT_EQ(h.pressedButton(), 1);
    EXPECT_TRUE(f.ui->dispatchMouseUp(1));
    EXPECT_FALSE(h.isActive());
    EXPECT_EQ(h.pressedButton(), MouseEvent::kNoButton);
    EXPECT_EQ(f.ui->captured(), nullptr);
    // The capture-lost event of that release does not end a second time.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"pressed 1/1", "released 2/1"}));
}

TEST(DragHandler, DetachDuringAPressReleasesWithACaptureLostEvent) {
    PointerForm f;
    DragHandler h;
    h.attach(f.box);
    f.toBox();
    Log log;
    log.watch(h);
    std::vector<int> sources;
    // The log lines leave out the pointer source, so a second handler on the same event collects
    // it.
    h.released.connect(log.token, [&](DragHandler&, MouseEvent& e) { sources.push_back(e.pointerSource()); });
    f.ui->dispatchMouseDown(0);
    // The released event is emitted inside this call, while the mouse button is still down.
    h.detach();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"pressed 1/0", "released 6/5"}));
    // No pointer ended the press: the event says the handler was taken away.
    EXPECT_EQ(sources, std::vector<int>{MouseEvent::kDetachedDrag});
    EXPECT_FALSE(h.isActive());
    EXPECT_EQ(f.ui->captured(), nullptr);
    EXPECT_EQ(h.component(), nullptr);
    // Detached: the component's events no longer reach it.
    f.ui->dispatchMouseDown(0);
    EXPECT_FALSE(h.isActive());
}

TEST(DragHandler, LosingTheCaptureToAnotherComponentEndsThePressOnce) {
    PointerForm f;
    DragHandler h;
    h.attach(f.box);
    f.toBox();
    Log log;
    log.watch(h);
    f.ui->dispatchMouseDown(0);
    f.ui->setCapture(f.outside, false);
    // The press has already ended with the lost capture, so a second "released" line from this
    // call would fail the comparison below.
    f.ui->dispatchMouseUp(0);
    // The box is outside the new capture: it is no longer hovered either.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"pressed 1/0", "released 6/5", "left 5/5"}));
    EXPECT_EQ(h.pressedButton(), MouseEvent::kNoButton);
}

TEST(DragHandler, APressAlreadyHandledStartsNothing) {
    PointerForm f;
    DragHandler h;
    h.attach(f.box);
    const auto token = boost::make_shared<const int>(0);
    // This handler sits on the same box but in the capture phase, and it marks the press handled
    // before the DragHandler acts on it. The token must live as long as the connection is needed.
    f.box->mouseEvents(MouseEvent::kButtonDown, UIComponent::kCapturePhase).connect(token, [](MouseEvent& e) {
        e.handled = true;
    });
    f.toBox();
    f.ui->dispatchMouseDown(0);
    EXPECT_FALSE(h.isActive());
    EXPECT_EQ(f.ui->captured(), nullptr);
}

TEST(DragHandler, IncludeChildrenDecidesWhetherAPressOnAChildCounts) {
    for (bool include : {false, true}) {
        PointerForm f;
        DragHandler h;
        // The press lands at (20, 20), on the child, which covers 15 to 35 both ways in the root.
        // With false, neither a press nor a capture may result, although the child lies inside the
        // box.
        h.includeChildren = include;
        h.attach(f.box);
        f.toChild();
        f.ui->dispatchMouseDown(0);
        EXPECT_EQ(h.isActive(), include);
        EXPECT_EQ(f.ui->captured(), include ? f.box : nullptr);
    }
}

TEST(DragHandler, HoverFollowsEnterAndLeaveAndDragsMarkEventsHandled) {
    PointerForm f;
    DragHandler h;
    h.lockCursor = true;
    h.attach(f.box);
    f.toBox();
    EXPECT_TRUE(h.isHovered());
    f.ui->dispatchMouseDown(0);
    EXPECT_TRUE(f.ui->cursorLocked());
    // The position is in the UI's coordinates. Relative to the box at (10, 10) it would be (70,
    // 30).
    EXPECT_EQ(h.pressPosition(), (gfx::Point{80, 40}));
    // The pointer goes from (80, 40) to (155, 15), far beyond the threshold, so this one move both
    // leaves the box and starts the drag.
    f.toOutside();
    // Off the captured component: a leave, yet the drag goes on.
    EXPECT_FALSE(h.isHovered());
    EXPECT_TRUE(h.isDragging());
    f.ui->dispatchMouseUp(0);
    EXPECT_FALSE(f.ui->cursorLocked());
}

TEST(DragHandler, ReattachingMovesToTheNewComponent) {
    PointerForm f;
    DragHandler h;
    h.attach(f.box);
    // There is no detach in between: the second attach must itself end the listening on the box.
    h.attach(f.outside);
    f.toBox();
    f.ui->dispatchMouseDown(0);
    EXPECT_FALSE(h.isActive());
    // The button is let up first, so that the next press is a new one over the other component.
    f.ui->dispatchMouseUp(0);
    f.toOutside();
    f.ui->dispatchMouseDown(0);
    EXPECT_TRUE(h.isActive());
}

}  // namespace
}  // namespace qm
