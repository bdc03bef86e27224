/*
 * Builds mouse events directly, without a UI, and reads them back through their accessors. The
 * cases cover which kind counts as a leave, that constructor arguments come back unchanged, that
 * routing state starts out empty, and that a payload can be read even when the sender passes null.
 * The event keeps the address of the payload it is given, so a payload has to outlive its event.
 */
#include "ui/core/mouse_event.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstdint>

namespace qm {
namespace {

TEST(MouseEvent, OnlyALeaveIsNotNotLeave) {
    for (std::int32_t kind = MouseEvent::kMove; kind <= MouseEvent::kWheel; ++kind) {
        const MouseEvent event(kind, MouseEvent::kMouse, MouseEvent::kNoButton, KeyModifiers(), &emptyPayload,
                               {});
        // The literal 5 pins the number of the leave kind, so renumbering the kinds fails here.
        EXPECT_EQ(event.notLeave(), kind != 5) << kind;
        EXPECT_EQ(event.kind(), kind);
    }
}

TEST(MouseEvent, StoresWhatItIsGivenAndStartsUnrouted) {
    struct Thing {};
    const MetaModePayload drag = MetaModePayload::make(boost::make_shared<Thing>());
    const MouseEvent event(MouseEvent::kWheel, MouseEvent::kTablet, MouseEvent::kRight,
                           KeyModifiers(KeyModifiers::kControl | KeyModifiers::kCommand), &drag, {12.5f, -3},
                           {0, 0.02f}, true);
    EXPECT_EQ(event.pointerSource(), MouseEvent::kTablet);
    EXPECT_EQ(event.button(), MouseEvent::kRight);
    EXPECT_EQ(event.position(), (gfx::Point{12.5f, -3}));
    EXPECT_EQ(event.delta(), (gfx::Point{0, 0.02f}));
    EXPECT_TRUE(event.inverted());
    EXPECT_EQ(event.payload(), &drag);
    EXPECT_TRUE(event.hasModifiers(KeyModifiers::kCommand));
    EXPECT_TRUE(event.hasModifiers(KeyModifiers::kCommand | KeyModifiers::kControl));
    // The event holds Control and Command. A mask matches only when all its bits are held, so
    // Command with Shift fails although Command alone passes.
    EXPECT_FALSE(event.hasModifiers(KeyModifiers::kCommand | KeyModifiers::kShift));
    EXPECT_TRUE(event.bubbles);
    EXPECT_FALSE(event.handled);
    EXPECT_FALSE(event.target);
    EXPECT_FALSE(event.currentTarget);
}

TEST(MouseEvent, OutsideADragThePayloadHasNoTester) {
    const MouseEvent given(MouseEvent::kMove, MouseEvent::kMouse, MouseEvent::kNoButton, KeyModifiers(),
                           &emptyPayload, {1, 2});
    EXPECT_EQ(given.payload(), &emptyPayload);
    // A sender without a payload still gets a usable one.
    const MouseEvent none(MouseEvent::kMove, MouseEvent::kMouse, MouseEvent::kNoButton, KeyModifiers(),
                          nullptr, {1, 2});
    ASSERT_NE(none.payload(), nullptr);
    // Null is replaced by the address of the shared emptyPayload, which lets receivers dereference
    // payload() without a check.
    EXPECT_EQ(none.payload(), &emptyPayload);
    EXPECT_FALSE(none.payload()->tester);
    EXPECT_FALSE(none.payload()->object);
    EXPECT_EQ(none.payload()->type, nullptr);
}

}  // namespace
}  // namespace qm
