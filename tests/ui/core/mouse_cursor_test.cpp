/*
 * Checks that system cursors are shared handles. Numbers without a cursor of their own fall back
 * to the arrow, each remaining kind yields the same handle on every request, and copying a cursor
 * only adds a reference to it.
 */
#include "ui/core/mouse_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qm {
namespace {

// The cast lets the tests ask for numbers that need not name a cursor kind, such as -1 and 1000.
MouseCursor systemCursor(std::int32_t number) {
    return MouseCursor::getSystemCursor(static_cast<SystemMouseCursor>(number));
}

TEST(MouseCursor, NumbersWithoutACursorOfTheirOwnShareTheArrow) {
    const MouseCursor arrow = systemCursor(0);
    ASSERT_TRUE(arrow);
    for (const std::int32_t number : {5, 6, 9, -1, 1000}) {
        EXPECT_FALSE(systemCursor(number) != arrow) << number;
    }
}

TEST(MouseCursor, EachKindIsOneProcessWideHandleOfItsShape) {
    const std::int32_t own[] = {0, 1, 2, 3, 4, 7, 8};
    for (const std::int32_t a : own) {
        const MouseCursor first = systemCursor(a);
        ASSERT_TRUE(first) << a;
        EXPECT_EQ(first.handle()->shape, static_cast<SystemMouseCursor>(a));
        // Asked again, the same object: the window compares handles to skip needless changes.
        EXPECT_EQ(first.handle().get(), systemCursor(a).handle().get()) << a;
        // Compares each pair in both orders, including each cursor with itself, so exactly the
        // equal numbers must compare equal.
        for (const std::int32_t b : own) {
            EXPECT_EQ(first != systemCursor(b), a != b) << a << " " << b;
        }
    }
}

TEST(MouseCursor, DefaultHoldsNothingAndCopiesShareTheHandle) {
    const MouseCursor none;
    EXPECT_FALSE(none);
    EXPECT_TRUE(none != systemCursor(0));
    EXPECT_FALSE(none != MouseCursor());

    const MouseCursor hand = systemCursor(1);
    // Taken as a baseline because other holders of the shared handle make the absolute count
    // unknown; only the change of one is checked.
    const long before = hand.handle().use_count();
    {
        // The inner block ends the copy's life, so the count must be back at the baseline after
        // it.
        const MouseCursor copy = hand;
        EXPECT_FALSE(copy != hand);
        EXPECT_EQ(hand.handle().use_count(), before + 1);
    }
    EXPECT_EQ(hand.handle().use_count(), before);
}

}  // namespace
}  // namespace qm
