/*
 * Checks KeyModifiers, a set of modifier flags held in one integer. The tests cover the mask
 * query, the four single-flag queries, and the calls that change the set, with equality used to
 * compare whole sets.
 */
#include "ui/core/key_modifiers.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qm {
namespace {

constexpr std::uint32_t kShift = KeyModifiers::kShift;
constexpr std::uint32_t kControl = KeyModifiers::kControl;
constexpr std::uint32_t kAlt = KeyModifiers::kAlt;
constexpr std::uint32_t kCommand = KeyModifiers::kCommand;

TEST(KeyModifiers, ContainsNeedsEveryFlagOfTheMask) {
    struct Case {
        std::uint32_t held;
        std::uint32_t mask;
        bool contained;
    };
    // Flags held beyond the mask do no harm, while one missing flag is enough to fail. An empty
    // mask asks for nothing, so it is contained even when no flag is held.
    const Case cases[] = {
        {kCommand, kCommand | kShift, false},
        {kCommand | kShift | kAlt, kCommand | kShift, true},
        {kCommand | kShift, kCommand | kShift, true},
        {kShift, kCommand | kShift, false},
        {0, 0, true},
        {kAlt, 0, true},
        {0, kControl, false},
        {kControl | kAlt, kAlt, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyModifiers(c.held).contains(c.mask), c.contained) << c.held << " mask " << c.mask;
    }
}

TEST(KeyModifiers, EachFlagTestReadsItsOwnBit) {
    struct Case {
        std::uint32_t held;
        bool shift, control, alt, command;
    };
    // The last row, 0xF0, sets only bits that belong to none of the four flags, so a query that
    // merely tested for a nonzero value would fail there.
    const Case cases[] = {
        {0, false, false, false, false},       {kShift, true, false, false, false},
        {kControl, false, true, false, false}, {kAlt, false, false, true, false},
        {kCommand, false, false, false, true}, {kShift | kCommand, true, false, false, true},
        {0xF0, false, false, false, false},
    };
    for (const Case& c : cases) {
        const KeyModifiers m(c.held);
        EXPECT_EQ(m.isShift(), c.shift) << c.held;
        EXPECT_EQ(m.isControl(), c.control) << c.held;
        EXPECT_EQ(m.isAlt(), c.alt) << c.held;
        EXPECT_EQ(m.isCommand(), c.command) << c.held;
    }
}

TEST(KeyModifiers, SetReplacesAddCombinesClearEmpties) {
    KeyModifiers m;
    EXPECT_EQ(m.flags(), 0u);
    // The second add must keep the flag from the first, giving Shift and Alt together.
    m.add(kShift);
    m.add(kAlt);
    EXPECT_EQ(m, KeyModifiers(kShift | kAlt));
    // Shift and Alt are still held here, so the next check shows that set drops them instead of
    // adding Command to them.
    m.set(kCommand);
    EXPECT_EQ(m, KeyModifiers(kCommand));
    // Sharing one flag does not make two sets equal.
    EXPECT_FALSE(m == KeyModifiers(kCommand | kShift));
    m.clear();
    EXPECT_EQ(m, KeyModifiers());
}

}  // namespace
}  // namespace qm
