/*
 * Checks the four KeyEvent makers through one table: each row builds an event and states the type,
 * key and character it must report. The loop then applies the same checks to each row for what the
 * makers have in common: the modifiers are kept, bubbling is on, and the event starts unhandled
 * and without targets.
 */
#include "ui/core/key_event.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qm {
namespace {

TEST(KeyEvent, EachMakerFillsItsFieldsAndClearsTheRest) {
    struct Case {
        const char* what;
        KeyEvent event;
        std::int32_t type;
        std::int32_t key;
        std::int32_t character;
    };
    const KeyModifiers shiftAlt(KeyModifiers::kShift | KeyModifiers::kAlt);
    // A key event leaves the character at 0 and a character event leaves the key at 0. The value
    // 0x1F600 needs more than 16 bits, so it also proves that the character is not cut to a 16-bit
    // unit.
    const Case cases[] = {
        {"modifiers", KeyEvent::makeModifiers(shiftAlt), 0, 0, 0},
        {"key down", KeyEvent::makeKeyDown(shiftAlt, 37), 1, 37, 0},
        {"key up", KeyEvent::makeKeyUp(shiftAlt, 13), 2, 13, 0},
        {"character", KeyEvent::makeCharacter(shiftAlt, 0x1F600), 3, 0, 0x1F600},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.event.type(), c.type) << c.what;
        EXPECT_EQ(c.event.key(), c.key) << c.what;
        EXPECT_EQ(c.event.character(), c.character) << c.what;
        EXPECT_EQ(c.event.modifiers(), shiftAlt) << c.what;
        EXPECT_TRUE(c.event.bubbles) << c.what;
        EXPECT_FALSE(c.event.handled) << c.what;
        EXPECT_FALSE(c.event.target) << c.what;
        EXPECT_FALSE(c.event.currentTarget) << c.what;
        EXPECT_TRUE(c.event.hasModifiers(KeyModifiers::kShift)) << c.what;
        EXPECT_TRUE(c.event.hasModifiers(KeyModifiers::kShift | KeyModifiers::kAlt)) << c.what;
        // Shift is held but Command is not, so this fails if hasModifiers accepts a partial match.
        EXPECT_FALSE(c.event.hasModifiers(KeyModifiers::kShift | KeyModifiers::kCommand)) << c.what;
    }
}

}  // namespace
}  // namespace qm
