/*
 * Checks how a UI turns window input into events: the route through the tree, focus, hover,
 * capture, units, drags and Tab. Input enters through the dispatch methods. An event goes from the
 * root down to its target in the capture phase and back up in the bubble phase, until a handler
 * marks it handled; left unhandled, it ends in a signal of the UI itself. Many tests use Form,
 * whose trace writes down the steps as lines to compare in order, and empty the trace after the
 * setup. The Tab tests use TabForm, which holds items in a tab scope.
 */
#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "tests/support/fake_window.h"
#include "tests/ui/core/component_fixture.h"
#include "tests/ui/core/input_trace.h"
#include "ui/core/key_codes.h"
#include "ui/core/meta_mode_payload.h"
#include "ui/core/style_tags.h"

namespace qm {
namespace {

using testing::Counter;
using testing::InputTrace;
using testing::make;
using testing::makeUI;
using Ptr = UIComponent::Ptr;
using Lines = std::vector<std::string>;

// root 200 x 100 holding panel (10, 10, 100 x 60) holding child (5, 5, 40 x 20); other (150, 10, 30 x 30).
struct Form {
    boost::shared_ptr<UI> ui = makeUI();
    // Reads ui, which must therefore be declared before it.
    Ptr root = ui->root();
    Ptr panel = make();
    Ptr child = make();
    Ptr other = make();
    InputTrace trace;

    Form() {
        root->setFixedSize(200, 100);
        root->addChild(panel);
        panel->addChild(child);
        root->addChild(other);
        panel->anchorTopLeft(10, 10);
        panel->setFixedSize(100, 60);
        child->anchorTopLeft(5, 5);
        child->setFixedSize(40, 20);
        other->anchorTopLeft(150, 10);
        other->setFixedSize(30, 30);
        // Gives the components their places before the first pointer lookup. In the window the
        // child then covers (15, 15) to (55, 35), so the point (20, 20) that many tests use hits
        // it, and (190, 90) hits the root alone.
        ui->processPendingUpdates();
        trace.watch("root", *root);
        trace.watch("panel", *panel);
        trace.watch("child", *child);
        trace.watch("other", *other);
        trace.watchUnhandled(*ui);
    }

    // Moves the pointer to a point in UI units (scale 1) and forgets what that traced.
    void pointAt(float x, float y) {
        ui->dispatchMouseMove(x, y, 0, 0);
        trace.take();
    }
};

// Marks the event as handled at this component and phase, which stops the route there and makes
// the dispatch method return true. The component itself still traces the event.
void handleIn(Form& f, UIComponent& c, int kind, int phase) {
    c.mouseEvents(kind, phase).connect(f.trace.token, [](MouseEvent& e) { e.handled = true; });
}

// --- Routing ---

TEST(UIInputRouting, CaptureRootToTargetThenBubbleTargetToRootThenUnhandled) {
    Form f;
    f.pointAt(20, 20);
    // False because nobody handled the wheel; the UI's unhandled signal comes last, after the
    // root's bubble step.
    EXPECT_FALSE(f.ui->dispatchWheel(false, {0, 1}));
    EXPECT_EQ(f.trace.take(),
              (Lines{"root wheel capture", "panel wheel capture", "child wheel capture", "child wheel bubble",
                     "panel wheel bubble", "root wheel bubble", "ui unhandled wheel"}));
}

TEST(UIInputRouting, StopsWhereHandledInEitherPhase) {
    struct Case {
        const char* name;
        int phase;
        Lines expected;
    };
    // Handled in the capture phase, the event never reaches the child; in the bubble phase the
    // child has had both its steps and only the root's last one is missing. In neither case does
    // the unhandled signal follow.
    const Case cases[] = {
        {"panel", UIComponent::kCapturePhase, {"root wheel capture", "panel wheel capture"}},
        {"panel",
         UIComponent::kBubblePhase,
         {"root wheel capture", "panel wheel capture", "child wheel capture", "child wheel bubble",
          "panel wheel bubble"}},
    };
    for (const Case& c : cases) {
        Form f;
        handleIn(f, *f.panel, MouseEvent::kWheel, c.phase);
        f.pointAt(20, 20);
        EXPECT_TRUE(f.ui->dispatchWheel(false, {0, 1}));
        EXPECT_EQ(f.trace.take(), c.expected) << c.phase;
    }
}

TEST(UIInputRouting, LocalPositionsAndCurrentTargetFollowThePath) {
    Form f;
    std::vector<std::string> seen;
    for (auto [name, c] : {std::pair{"root", f.root}, {"panel", f.panel}, {"child", f.child}}) {
        // The slot keeps a raw pointer, since a shared one stored in the component's own slot
        // would make the component own itself.
        c->mouseEvents(MouseEvent::kMove, UIComponent::kBubblePhase)
            .connect(f.trace.token, [&seen, name, raw = c.get()](MouseEvent& e) {
                EXPECT_EQ(e.currentTarget.get(), raw);
                seen.push_back(std::string(name) + " " + std::to_string(int(e.localPosition().x)) + "," +
                               std::to_string(int(e.localPosition().y)));
            });
    }
    f.ui->dispatchMouseMove(20, 22, 0, 0);
    // Each offset comes off in turn: (20, 22) less the panel's (10, 10) is (10, 12), and less the
    // child's (5, 5) is (5, 7).
    EXPECT_EQ(seen, (Lines{"child 5,7", "panel 10,12", "root 20,22"}));
}

TEST(UIInputRouting, WithoutTargetMouseAndKeyEventsGoStraightToUnhandled) {
    Form f;
    // With the root out of the way there is no target at (190, 90), and nothing has the focus for
    // the key.
    f.root->setMouseEnabled(false);
    f.pointAt(190, 90);
    EXPECT_EQ(f.ui->hovered(), nullptr);
    f.ui->dispatchMouseDown(0);
    f.ui->dispatchKeyDown(keys::Enter);
    EXPECT_EQ(f.trace.take(), (Lines{"ui unhandled down", "ui unhandled key-down"}));
    // A press without a target moves no focus.
    EXPECT_EQ(f.ui->focused(), nullptr);
}

TEST(UIInputRouting, KeysRouteToTheFocusedComponentAndReachUnhandledWithTheTargetCleared) {
    Form f;
    f.ui->setFocus(f.child);
    // Drops the focus events that setFocus() has just traced.
    f.trace.take();
    EXPECT_FALSE(f.ui->dispatchText('x'));
    EXPECT_EQ(f.trace.take(),
              (Lines{"root text capture", "panel text capture", "child text capture", "child text bubble",
                     "panel text bubble", "root text bubble", "ui unhandled text"}));
}

TEST(UIInputRouting, ARejectingPayloadSkipsAFilteredComponentButKeepsItsAncestors) {
    Form f;
    struct RejectAll : MetaModePayload::FilterTester {
        // Turns down all styles, so a component still subject to the filter gets no events during
        // the drag. The panel is taken out of the filter below, the child is not.
        bool test(const StyleCollection&) const override { return false; }
    };
    MetaModePayload payload;
    payload.tester = boost::make_shared<RejectAll>();
    f.panel->setPayloadFiltered(false);
    f.pointAt(20, 20);
    f.ui->beginDrag(payload);
    f.trace.take();
    f.ui->dispatchMouseMove(21, 20, 1, 0);
    // The child is missing from both phases, but the route still runs through the components above
    // it.
    EXPECT_EQ(f.trace.take(), (Lines{"root move capture", "panel move capture", "panel move bubble",
                                     "root move bubble", "ui unhandled move"}));
    // The child is still the target.
    EXPECT_EQ(f.ui->hovered(), f.child);
}

TEST(UIInputRouting, NestedEntryPointsGiveOneBracketPair) {
    Form f;
    Counter began, ended;
    began.watch(f.ui->inputBegan);
    ended.watch(f.ui->inputEnded);
    f.child->mouseEvents(MouseEvent::kButtonDown, UIComponent::kBubblePhase)
        .connect(f.trace.token, [&](MouseEvent&) {
            // The press has opened the bracket of inputBegan and inputEnded, and the two calls
            // below run inside it without opening another.
            EXPECT_EQ(f.ui->inputDepth(), 1);
            f.ui->dispatchKeyDown(keys::Enter);
            f.ui->dispatchMouseMove(30, 30, 0, 0);
        });
    f.pointAt(20, 20);
    // The move in pointAt() had a bracket of its own, which must not be counted.
    began.count = ended.count = 0;
    f.ui->dispatchMouseDown(0);
    EXPECT_EQ(began.count, 1);
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(f.ui->inputDepth(), 0);
}

TEST(UIInputRouting, AThrowingHandlerPassesThroughWithTheBracketClosed) {
    Form f;
    Counter ended;
    ended.watch(f.ui->inputEnded);
    f.child->mouseEvents(MouseEvent::kButtonDown, UIComponent::kBubblePhase)
        .connect(f.trace.token, [](MouseEvent&) { throw std::runtime_error("handler"); });
    f.pointAt(20, 20);
    ended.count = 0;
    // The exception reaches the caller, but the depth goes back to 0 and inputEnded is sent on the
    // way out. A depth left at 1 would make the next input look nested.
    EXPECT_THROW(f.ui->dispatchMouseDown(0), std::runtime_error);
    EXPECT_EQ(f.ui->inputDepth(), 0);
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(f.child->mouseEvents(MouseEvent::kButtonDown, UIComponent::kBubblePhase).depth(), 0);
    // The next entry point brackets normally.
    f.ui->dispatchMouseMove(21, 20, 1, 0);
    EXPECT_EQ(ended.count, 2);
}

// --- Focus on press ---

TEST(UIInputFocus, APressFocusesTheNearestFocusableMouseEnabledComponentFromTheTarget) {
    struct Case {
        const char* what;
        // childConsumes ends the search at the child even if the child cannot take the focus;
        // handleChild only marks the press as handled, which does not stop the search.
        bool childFocusable, childConsumes, panelFocusable, handleChild;
        const char* expected;  // focused afterwards: "child", "panel", "root" or "keeper"
    };
    const Case cases[] = {
        {"focusable target", true, false, true, false, "child"},
        {"handled press on a non-focusable child focuses its panel", false, false, true, true, "panel"},
        {"a consumer first keeps the focus", false, true, true, true, "keeper"},
        {"nothing focusable on the way moves it to the root", false, false, false, false, "root"},
    };
    for (const Case& c : cases) {
        Form f;
        // Holds the focus beforehand, in a corner away from the pointer, so that a focus left
        // alone can be told from one moved to the root.
        const Ptr keeper = make();
        f.root->addChild(keeper);
        keeper->anchorTopLeft(0, 90);
        keeper->setFixedSize(1, 1);
        f.ui->processPendingUpdates();
        f.ui->setFocus(keeper);
        f.child->setFocusable(c.childFocusable);
        f.child->setConsumesMouse(c.childConsumes);
        f.panel->setFocusable(c.panelFocusable);
        if (c.handleChild) {
            handleIn(f, *f.child, MouseEvent::kButtonDown, UIComponent::kBubblePhase);
        }
        f.pointAt(20, 20);
        f.ui->dispatchMouseDown(0);
        const std::map<std::string, Ptr> names{
            {"child", f.child}, {"panel", f.panel}, {"root", f.root}, {"keeper", keeper}};
        EXPECT_EQ(f.ui->focused(), names.at(c.expected)) << c.what;
    }
}

TEST(UIInputFocus, APressOnEmptyRootSpaceMovesTheFocusToTheRootAndTheOldHolderLosesIt) {
    Form f;
    f.child->setFocusable(true);
    f.ui->setFocus(f.child);
    f.pointAt(190, 90);
    EXPECT_EQ(f.ui->hovered(), f.root);
    f.ui->dispatchMouseDown(0);
    EXPECT_EQ(f.ui->focused(), f.root);
    // The press runs its whole route before the focus moves, and the old holder's loss comes
    // before the root's gain.
    EXPECT_EQ(f.trace.take(),
              (Lines{"root down capture", "root down bubble", "ui unhandled down", "root focus-lost capture",
                     "panel focus-lost capture", "child focus-lost capture", "child focus-lost bubble",
                     "panel focus-lost bubble", "root focus-lost bubble", "root focus-gained capture",
                     "root focus-gained bubble"}));
}

TEST(UIInputFocus, APressHandledInTheCapturePhaseStillMovesTheFocusToTheRoot) {
    Form f;
    f.child->setFocusable(true);
    // The press stops on the way down and never reaches the focusable child, so the root gets the
    // focus instead of the child.
    handleIn(f, *f.panel, MouseEvent::kButtonDown, UIComponent::kCapturePhase);
    f.pointAt(20, 20);
    EXPECT_TRUE(f.ui->dispatchMouseDown(0));
    EXPECT_EQ(f.ui->focused(), f.root);
}

TEST(UIInputFocus, AFocusableButMouseDisabledComponentIsPassedOver) {
    Form f;
    f.panel->setFocusable(true);
    f.child->setFocusable(true);
    f.child->setMouseEnabled(false);
    // The capture makes the child the target although the pointer cannot find it.
    f.ui->setCapture(f.child, false);
    f.ui->dispatchMouseDown(0);
    // The search from the child upwards needs both properties, so it goes on to the panel.
    EXPECT_EQ(f.ui->focused(), f.panel);
}

// --- Hover and capture ---

TEST(UIInputHover, EnterAndLeaveFollowThePointerAndTheCursorFollowsItsStyles) {
    Form f;
    std::vector<MouseCursor> cursors;
    f.ui->cursorChanged.connect(f.trace.token, [&](MouseCursor c) { cursors.push_back(c); });
    const MouseCursor hand = MouseCursor::getSystemCursor(SystemMouseCursor::PointingHand);
    f.other->setStyle<styles::MouseCursor>(hand);
    f.ui->dispatchMouseMove(20, 20, 0, 0);
    // The root hears a leave and a new enter though the pointer stays inside it, because both
    // events run the full route of their target. The leave comes before the enter, and the move
    // comes last.
    f.ui->dispatchMouseMove(160, 20, 0, 0);
    EXPECT_EQ(
        f.trace.take(),
        (Lines{"root enter capture",  "panel enter capture", "child enter capture", "child enter bubble",
               "panel enter bubble",  "root enter bubble",   "ui unhandled enter",  "root move capture",
               "panel move capture",  "child move capture",  "child move bubble",   "panel move bubble",
               "root move bubble",    "ui unhandled move",   "root leave capture",  "panel leave capture",
               "child leave capture", "child leave bubble",  "panel leave bubble",  "root leave bubble",
               "ui unhandled leave",  "root enter capture",  "other enter capture", "other enter bubble",
               "root enter bubble",   "ui unhandled enter",  "root move capture",   "other move capture",
               "other move bubble",   "root move bubble",    "ui unhandled move"}));
    ASSERT_EQ(cursors.size(), 2u);
    // Entering the child, which was given no cursor style, reports the arrow.
    EXPECT_EQ(cursors[0], MouseCursor::getSystemCursor(SystemMouseCursor::Arrow));
    EXPECT_EQ(cursors[1], hand);
    // While hovered, a style change reaches the cursor; after leaving, it does not.
    const MouseCursor beam = MouseCursor::getSystemCursor(SystemMouseCursor::IBeam);
    f.other->setStyle<styles::MouseCursor>(beam);
    f.ui->processPendingUpdates();
    ASSERT_EQ(cursors.size(), 3u);
    EXPECT_EQ(cursors[2], beam);
    f.ui->dispatchMouseExit();
    f.other->setStyle<styles::MouseCursor>(hand);
    f.ui->processPendingUpdates();
    EXPECT_EQ(cursors.size(), 3u);
}

TEST(UIInputHover, AnUpdatePassThatMovesAComponentUnderTheStillPointerHoversIt) {
    Form f;
    f.pointAt(160, 20);
    EXPECT_EQ(f.ui->hovered(), f.other);
    // The pointer at (160, 20) is no longer inside once the component starts at y 60. No mouse
    // event is dispatched, so the update pass itself has to look again.
    f.other->anchorTopLeft(160, 60);
    f.ui->processPendingUpdates();
    EXPECT_EQ(f.ui->hovered(), f.root);
    EXPECT_FALSE(f.ui->hoverDirty());
    const Lines lines = f.trace.take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "other leave bubble"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "root enter bubble"), lines.end());
}

TEST(UIInputHover, DuringACaptureOthersGetNoEnterOrLeaveAndTheHoverFollowsOnRelease) {
    Form f;
    f.pointAt(20, 20);
    f.ui->setCapture(f.child, false);
    // The pointer is now over other, which must hear nothing while the child holds the capture.
    // Moves still go to the child.
    f.ui->dispatchMouseMove(160, 20, 0, 0);
    // Off the captured component: the hover is none and only the child hears of it.
    EXPECT_EQ(f.ui->hovered(), nullptr);
    EXPECT_EQ(f.trace.take(),
              (Lines{"root leave capture", "panel leave capture", "child leave capture", "child leave bubble",
                     "panel leave bubble", "root leave bubble", "ui unhandled leave", "root move capture",
                     "panel move capture", "child move capture", "child move bubble", "panel move bubble",
                     "root move bubble", "ui unhandled move"}));
    f.ui->dispatchMouseMove(21, 20, 0, 0);
    EXPECT_EQ(f.ui->hovered(), f.child);
    f.ui->dispatchMouseMove(160, 20, 0, 0);
    f.trace.take();
    f.ui->releaseCapture();
    // The first move after the release finds the component that was under the pointer before it.
    f.ui->dispatchMouseMove(161, 20, 0, 0);
    EXPECT_EQ(f.ui->hovered(), f.other);
    const Lines lines = f.trace.take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "other enter bubble"), lines.end());
}

TEST(UIInputHover, TakingTheCaptureSendsExactlyOneCaptureLost) {
    Form f;
    int lost = 0;
    f.child->mouseEvents(MouseEvent::kCaptureLost, UIComponent::kBubblePhase)
        .connect(f.trace.token, [&](MouseEvent& e) {
            ++lost;
            EXPECT_EQ(e.button(), MouseEvent::kNoButton);
        });
    f.ui->setCapture(f.child, false);
    // Taking the capture away tells the child once; the later release concerns other, so the
    // child's count stays at 1.
    f.ui->setCapture(f.other, false);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(f.ui->captured(), f.other);
    f.ui->releaseCapture();
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(f.ui->captured(), nullptr);
}

TEST(UIInputHover, ALockedPointerStaysPutOnTheFakeWindowWhileDeltasArrive) {
    Form f;
    const auto window = boost::make_shared<test::FakeWindow>();
    f.ui->setWindow(window);
    f.ui->setBackingScale(2);
    f.ui->dispatchMouseMove(41.3f, 40, 0, 0);
    std::vector<gfx::Point> deltas;
    f.child->mouseEvents(MouseEvent::kMove, UIComponent::kBubblePhase)
        .connect(f.trace.token, [&](MouseEvent& e) { deltas.push_back(e.delta()); });
    // The second argument asks for a lock, which hides the pointer.
    f.ui->setCapture(f.child, true);
    EXPECT_TRUE(f.ui->cursorLocked());
    EXPECT_EQ(window->hides, 1);
    // The last two arguments are the movement in pixels; at a backing scale of 2 the two moves
    // arrive as (10, 5) and (-5, -5). The position stays put, because the UI warps the pointer
    // back after each of them.
    f.ui->dispatchMouseMove(61.3f, 50, 20, 10);
    f.ui->dispatchMouseMove(51, 40, -10, -10);
    // Asked back to (41.3, 40) each time; the window rounds to whole pixels.
    ASSERT_EQ(window->warps.size(), 2u);
    EXPECT_EQ(window->warps[0], (gfx::Point{41, 40}));
    // The held position follows the place where the window really put the pointer: 41 / 2 = 20.5,
    // not 41.3 / 2. That is why a move to 41.005 below needs no warp.
    EXPECT_EQ(f.ui->mousePosition(), (gfx::Point{20.5f, 20}));
    EXPECT_EQ(deltas, (std::vector<gfx::Point>{{10, 5}, {-5, -5}}));
    // Within 0.01 of the held position nothing is warped.
    f.ui->dispatchMouseMove(41.005f, 40, 0, 0);
    EXPECT_EQ(window->warps.size(), 2u);
    f.ui->releaseCapture();
    EXPECT_EQ(window->shows, 1);
    EXPECT_FALSE(f.ui->cursorLocked());
    f.ui->dispatchMouseMove(100, 40, 0, 0);
    EXPECT_EQ(window->warps.size(), 2u);
    EXPECT_EQ(f.ui->mousePosition(), (gfx::Point{50, 20}));
}

TEST(UIInputHover, ATabletNeverLocksThePointer) {
    Form f;
    const auto window = boost::make_shared<test::FakeWindow>();
    f.ui->setWindow(window);
    f.ui->setPointerSource(MouseEvent::kTablet);
    f.pointAt(20, 20);
    std::vector<bool> locks;
    f.ui->captureChanged.connect(f.trace.token, [&](UIComponent*, bool lock) { locks.push_back(lock); });
    // The lock asked for is refused: captureChanged reports false, the pointer is not hidden or
    // warped, and moves go on setting the position.
    f.ui->setCapture(f.child, true);
    EXPECT_FALSE(f.ui->cursorLocked());
    EXPECT_EQ(window->hides, 0);
    f.ui->dispatchMouseMove(60, 20, 40, 0);
    EXPECT_TRUE(window->warps.empty());
    EXPECT_EQ(f.ui->mousePosition(), (gfx::Point{60, 20}));
    EXPECT_EQ(locks, (std::vector<bool>{false}));
}

TEST(UIInputHover, ANewWindowLetsTheOldOneShowThePointerAHiddenCaptureHid) {
    Form f;
    const auto first = boost::make_shared<test::FakeWindow>();
    const auto second = boost::make_shared<test::FakeWindow>();
    f.ui->setWindow(first);
    f.ui->setCapture(f.child, true);
    // Setting the same window again is no replacement and must not bring the pointer back.
    f.ui->setWindow(first);
    EXPECT_EQ(first->shows, 0);
    f.ui->setWindow(second);
    EXPECT_EQ(first->shows, 1);
    EXPECT_EQ(second->shows, 0);
    // Without a hidden pointer, a replacement shows nothing.
    f.ui->releaseCapture();
    f.ui->setWindow(first);
    EXPECT_EQ(second->shows, 1);
    EXPECT_EQ(first->shows, 1);
}

// --- Units and state ---

TEST(UIInputUnits, MovesAreDividedByTheScalesWheelsAreNot) {
    Form f;
    // The two scales multiply to 3, so the move to (60, 30) by (6, -3) arrives as (20, 10) and (2,
    // -1).
    f.ui->setScale(2);
    f.ui->setBackingScale(1.5f);
    std::vector<std::pair<gfx::Point, bool>> seen;
    f.root->mouseEvents(MouseEvent::kMove, UIComponent::kBubblePhase)
        .connect(f.trace.token, [&](MouseEvent& e) {
            seen.push_back({e.delta(), e.inverted()});
        });
    f.root->mouseEvents(MouseEvent::kWheel, UIComponent::kBubblePhase)
        .connect(f.trace.token, [&](MouseEvent& e) {
            seen.push_back({e.delta(), e.inverted()});
        });
    f.ui->dispatchMouseMove(60, 30, 6, -3);
    EXPECT_EQ(f.ui->mousePosition(), (gfx::Point{20, 10}));
    f.ui->dispatchWheel(true, {0.5f, -2});
    // Takes no movement, so the delta is worked out from the last position: (90, 60) / 3 is (30,
    // 20), less (20, 10) gives (10, 10).
    f.ui->dispatchMouseMoveTo(90, 60);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::pair{gfx::Point{2, -1}, false}));
    EXPECT_EQ(seen[1], (std::pair{gfx::Point{0.5f, -2}, true}));
    EXPECT_EQ(seen[2], (std::pair{gfx::Point{10, 10}, false}));
}

TEST(UIInputUnits, LeavingTheWindowForgetsThePositionOnlyWithoutCapture) {
    for (bool capture : {false, true}) {
        Form f;
        f.pointAt(20, 20);
        Counter hoverChanges;
        hoverChanges.watch(f.ui->hoverChanged);
        if (capture) {
            f.ui->setCapture(f.child, false);
        }
        f.trace.take();
        f.ui->dispatchMouseExit();
        EXPECT_EQ(f.ui->hovered(), nullptr);
        EXPECT_EQ(hoverChanges.count, 1);
        // (-1, -1) stands for no known position. A capture keeps the last one, though the hover
        // ends either way.
        EXPECT_EQ(f.ui->mousePosition(), (capture ? gfx::Point{20, 20} : gfx::Point{-1, -1})) << capture;
        EXPECT_EQ(f.trace.take().back(), "ui unhandled leave");
    }
}

TEST(UIInputUnits, UnchangedModifiersAnswerFalseAndRouteNothing) {
    Form f;
    f.ui->setFocus(f.child);
    f.trace.take();
    Counter changes, began;
    changes.watch(f.ui->modifiersChanged);
    began.watch(f.ui->inputBegan);
    // Equal to the state the UI starts with, so the call answers without even opening the input
    // bracket.
    EXPECT_FALSE(f.ui->dispatchModifiers(KeyModifiers()));
    EXPECT_TRUE(f.trace.take().empty());
    EXPECT_EQ(changes.count + began.count, 0);
    f.ui->dispatchModifiers(KeyModifiers(KeyModifiers::kShift));
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(f.trace.take().front(), "root modifiers capture");
    // Later events carry the modifiers.
    KeyModifiers carried;
    f.child->keyEvents(KeyEvent::kKeyDown, UIComponent::kBubblePhase)
        .connect(f.trace.token, [&](KeyEvent& e) { carried = e.modifiers(); });
    // The call takes no modifiers; the event gets those of the last dispatchModifiers().
    f.ui->dispatchKeyDown('A');
    EXPECT_TRUE(carried.isShift());
}

TEST(UIInputUnits, KeyFocusOfTheWindowLeavesTheFocusAlone) {
    Form f;
    f.ui->setFocus(f.child);
    Counter gained, lost, focus;
    gained.watch(f.ui->keyFocusGained);
    lost.watch(f.ui->keyFocusLost);
    focus.watch(f.ui->focusChanged);
    // Focus of the window and focus inside the tree are separate: the child stays focused while
    // the window gains and loses the keys, and focusChanged is silent.
    f.ui->gainKeyFocus();
    EXPECT_TRUE(f.ui->hasKeyFocus());
    f.ui->loseKeyFocus();
    EXPECT_FALSE(f.ui->hasKeyFocus());
    EXPECT_EQ(gained.count, 1);
    EXPECT_EQ(lost.count, 1);
    EXPECT_EQ(focus.count, 0);
    EXPECT_EQ(f.ui->focused(), f.child);
}

// --- Drags from outside ---

TEST(UIInputDrag, EnteringSendsALeaveWithoutPayloadAndTheDragCursorEndingRestoresIt) {
    Form f;
    const MouseCursor hand = MouseCursor::getSystemCursor(SystemMouseCursor::PointingHand);
    const MouseCursor cross = MouseCursor::getSystemCursor(SystemMouseCursor::Crosshair);
    f.child->setStyle<styles::MouseCursor>(hand);
    f.child->setStyle<styles::MetaModeMouseCursor>(cross);
    f.child->setPayloadFiltered(false);
    f.pointAt(20, 20);
    std::vector<MouseCursor> cursors;
    std::vector<std::string> events;
    f.ui->cursorChanged.connect(f.trace.token, [&](MouseCursor c) { cursors.push_back(c); });
    for (int kind : {MouseEvent::kEnter, MouseEvent::kLeave, MouseEvent::kMove}) {
        f.child->mouseEvents(kind, UIComponent::kBubblePhase)
            .connect(f.trace.token, [&, kind](MouseEvent& e) {
                // An event outside a drag still has a payload to read, one whose object is null;
                // it is the object that tells the two apart.
                events.push_back(std::string(testing::mouseKindName(kind)) +
                                 (e.payload()->object ? " with payload" : " without payload"));
            });
    }
    std::vector<boost::shared_ptr<MetaModePayload>> began, ended;
    f.ui->dragPayloadBegan.connect(f.trace.token,
                                   [&](boost::shared_ptr<MetaModePayload> p) { began.push_back(p); });
    f.ui->dragPayloadEnded.connect(f.trace.token,
                                   [&](boost::shared_ptr<MetaModePayload> p) { ended.push_back(p); });
    // Starting the drag sends the child a leave without the payload, and no enter with one
    // follows. The cursor changes to the drag style and goes back to the normal one at the end.
    f.ui->beginDrag(MetaModePayload::make(boost::make_shared<int>(7)));
    f.ui->dispatchMouseMove(21, 20, 1, 0);
    f.ui->endDrag();
    // The second call finds no drag and must not send dragPayloadEnded again.
    f.ui->endDrag();
    EXPECT_EQ(events, (Lines{"leave without payload", "move with payload", "enter without payload"}));
    EXPECT_EQ(cursors, (std::vector<MouseCursor>{cross, hand}));
    ASSERT_EQ(began.size(), 1u);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(began[0], ended[0]);
    EXPECT_EQ(f.ui->payload(), nullptr);
    EXPECT_EQ(f.ui->hovered(), f.child);
}

TEST(UIInputDrag, AHandlerEndingTheDragMidEventLeavesTheEventsPayloadIntact) {
    Form f;
    f.child->setPayloadFiltered(false);
    f.pointAt(20, 20);
    f.ui->beginDrag(MetaModePayload::make(boost::make_shared<int>(7)));
    int seen = 0;
    // The drag ends while its move is still on the way to the root. The event has to hold on to
    // the payload itself, or the root's handler would have nothing to read.
    f.child->mouseEvents(MouseEvent::kMove, UIComponent::kCapturePhase)
        .connect(f.trace.token, [&](MouseEvent&) { f.ui->endDrag(); });
    f.root->mouseEvents(MouseEvent::kMove, UIComponent::kBubblePhase)
        .connect(f.trace.token,
                 [&](MouseEvent& e) { seen = *boost::static_pointer_cast<int>(e.payload()->object); });
    f.ui->dispatchMouseMove(21, 20, 1, 0);
    EXPECT_EQ(seen, 7);
}

// --- Tab ---

struct TabCase {
    const char* what;
    std::vector<int> indexes;  // of A, B, C
    const char* from;
    bool forward;
    const char* expected;  // "" when nothing moves
};

// Holds up to three focusable items, named A to C in tree order, in one tab scope. They get no
// size or place, since Tab goes by index and tree order, not by position.
struct TabForm {
    boost::shared_ptr<UI> ui = makeUI();
    Ptr scope = make();
    std::map<std::string, Ptr> items;

    explicit TabForm(const std::vector<int>& indexes) {
        ui->root()->addChild(scope);
        scope->setTabScope(true);
        const char* names[] = {"A", "B", "C"};
        // There are three names, so indexes may hold three entries at most.
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            const Ptr c = make();
            c->setFocusable(true);
            c->setTabIndex(indexes[i]);
            scope->addChild(c);
            items[names[i]] = c;
        }
    }
    // Indexing items with a name that was not filled in adds a null entry, which would then match
    // a UI without focus. Tests must use only the names of items they made.
    std::string focusedName() const {
        for (const auto& [name, c] : items) {
            if (ui->focused() == c) {
                return name;
            }
        }
        return ui->focused() ? "other" : "none";
    }
};

TEST(UIInputTab, MovesWithinTheScopeByIndexThenTreeOrderAndWraps) {
    // With {1, 0, 2} the order is B, A, C, so Tab from B gives A and Shift+Tab from B wraps to C.
    // Equal indexes fall back to tree order.
    const TabCase cases[] = {
        {"equal: Tab goes on in tree order", {0, 0, 0}, "B", true, "C"},
        {"equal: Shift+Tab goes back", {0, 0, 0}, "B", false, "A"},
        {"equal: Tab wraps", {0, 0, 0}, "C", true, "A"},
        {"equal: Shift+Tab wraps", {0, 0, 0}, "A", false, "C"},
        {"indexes: B to A", {1, 0, 2}, "B", true, "A"},
        {"indexes: A to C", {1, 0, 2}, "A", true, "C"},
        {"indexes: C wraps to B", {1, 0, 2}, "C", true, "B"},
        {"indexes: Shift+Tab from C to A", {1, 0, 2}, "C", false, "A"},
        {"indexes: Shift+Tab from B wraps to C", {1, 0, 2}, "B", false, "C"},
        {"index -1 is skipped", {0, -1, 0}, "A", true, "C"},
    };
    for (const TabCase& c : cases) {
        TabForm t(c.indexes);
        t.ui->setFocus(t.items[c.from]);
        if (!c.forward) {
            // The key call has no argument for Shift, so it is set as the current modifier first.
            t.ui->dispatchModifiers(KeyModifiers(KeyModifiers::kShift));
        }
        EXPECT_TRUE(t.ui->dispatchKeyDown(keys::Tab)) << c.what;
        EXPECT_EQ(t.focusedName(), c.expected) << c.what;
    }
}

TEST(UIInputTab, NothingMovesWithoutFocusWithoutScopeOrDuringACapture) {
    struct Case {
        const char* what;
        bool focus, scope, capture;
    };
    const Case cases[] = {
        {"nothing focused", false, true, false},
        {"no tab scope", true, false, false},
        {"a capture", true, true, true},
    };
    for (const Case& c : cases) {
        TabForm t({0, 0, 0});
        t.scope->setTabScope(c.scope);
        if (c.focus) {
            t.ui->setFocus(t.items["A"]);
        }
        if (c.capture) {
            t.ui->setCapture(t.items["B"], false);
        }
        // A Tab that moves nothing answers false, like other input that nobody handled.
        EXPECT_FALSE(t.ui->dispatchKeyDown(keys::Tab)) << c.what;
        EXPECT_EQ(t.focusedName(), c.focus ? "A" : "none") << c.what;
    }
}

TEST(UIInputTab, HiddenSubtreesAreSkippedAndAHandledTabMovesNothing) {
    TabForm t({0, 0, 0});
    const Ptr box = make();
    const Ptr inner = make();
    inner->setFocusable(true);
    box->addChild(inner);
    // The tree order becomes A, B, box with inner, C. With the box hidden, Tab from B passes over
    // inner, although inner itself was never hidden.
    t.scope->insertChild(2, box);
    box->setVisible(false);
    t.ui->setFocus(t.items["B"]);
    t.ui->dispatchKeyDown(keys::Tab);
    EXPECT_EQ(t.focusedName(), "C");
    // A focused component inside a nested scope stays inside it.
    box->setVisible(true);
    box->setTabScope(true);
    t.ui->setFocus(inner);
    // inner is the only stop in its scope, so wrapping leads back to it and the call returns it.
    EXPECT_EQ(t.ui->moveFocusByTab(true), inner);
    // A component that handles Tab itself keeps the focus.
    t.ui->setFocus(t.items["A"]);
    const auto token = boost::make_shared<const int>(0);
    t.items["A"]->keyEvents(KeyEvent::kKeyDown, UIComponent::kBubblePhase).connect(token, [](KeyEvent& e) {
        e.handled = true;
    });
    // True comes from the handler here, not from a move of the focus.
    EXPECT_TRUE(t.ui->dispatchKeyDown(keys::Tab));
    EXPECT_EQ(t.focusedName(), "A");
}

}  // namespace
}  // namespace qm
