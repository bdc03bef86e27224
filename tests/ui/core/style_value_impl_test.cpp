/*
 * Exercises a style value made of an own slot, an inherited slot and a flag that says which of
 * them value() returns. Most tests are tables: put forces a starting state, one operation runs,
 * and expectSlots compares the whole resulting state along with the returned changed flag. The
 * later tests cover refusal of a value of another tag and what counts as equal for strings,
 * cursors, matrices and weak references.
 */
#include "ui/core/style_value_impl.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <memory>
#include <stdexcept>
#include <string>

#include "ui/core/mouse_cursor.h"
#include "ui/core/style_tags.h"

namespace qm {
namespace {

using Size = StyleValueImpl<styles::TextSize>;  // default 10

// A value's slots and flag.
struct Slots {
    bool isExplicit;
    float own;
    float inherited;
};

// Writes the slots directly and bypasses set and inheritFrom, so a row can start from any state,
// such as {false, 17, 15}, where the own slot holds a number that value() does not show.
void put(Size& value, const Slots& slots) {
    value.setExplicit(slots.isExplicit);
    value.ownValue() = slots.own;
    value.inheritedValue() = slots.inherited;
}

// Compares the hidden slot too, so an operation that disturbs a slot it should leave alone fails
// even when value() is right.
void expectSlots(const Size& value, const Slots& slots, const char* what) {
    EXPECT_EQ(value.isExplicit(), slots.isExplicit) << what;
    EXPECT_EQ(value.ownValue(), slots.own) << what;
    EXPECT_EQ(value.inheritedValue(), slots.inherited) << what;
}

TEST(StyleValueImpl, FreshValueHoldsTheDefaultInBothSlots) {
    const Size value;
    expectSlots(value, {false, 10, 10}, "fresh");
    EXPECT_EQ(value.value(), 10);
    EXPECT_EQ(value.typeKey(), styleKey<styles::TextSize>());
}

// The result reports a change of the flag as well as of the number. Setting 12 on {false, 10, 12}
// leaves value() at 12 but still returns true, because the value no longer follows its parent. The
// inherited slot stays as it was.
TEST(StyleValueImpl, SetMakesTheValueExplicitUnlessItAlreadyIs) {
    struct Case {
        const char* what;
        Slots before;
        float v;
        bool changed;
        Slots after;
    };
    const Case cases[] = {
        {"explicit and equal", {true, 12, 10}, 12, false, {true, 12, 10}},
        {"equal but inherited", {false, 10, 12}, 12, true, {true, 12, 12}},
        {"fresh, set to the default", {false, 10, 10}, 10, true, {true, 10, 10}},
        {"explicit, different", {true, 12, 10}, 14, true, {true, 14, 10}},
    };
    for (const Case& c : cases) {
        Size value;
        put(value, c.before);
        EXPECT_EQ(value.set(c.v), c.changed) << c.what;
        expectSlots(value, c.after, c.what);
    }
}

// What is taken over is the source's effective value: {true, 13, 12} hands down 13, not 12. With
// an explicit target {true, 14, 10} and a source of 12, the inherited slot becomes 12, but the
// result is false since value() stays 14.
TEST(StyleValueImpl, InheritFromKeepsTheInheritedSlotCurrentButReportsOnlyVisibleChanges) {
    struct Case {
        const char* what;
        Slots before;
        Slots source;
        bool changed;
        Slots after;
    };
    const Case cases[] = {
        {"follows a new value", {false, 10, 10}, {false, 10, 12}, true, {false, 10, 12}},
        {"takes the source's explicit value", {false, 10, 10}, {true, 13, 12}, true, {false, 10, 13}},
        {"equal already", {false, 10, 12}, {true, 12, 10}, false, {false, 10, 12}},
        {"hidden by an explicit value", {true, 14, 10}, {false, 10, 12}, false, {true, 14, 12}},
        {"explicit, equal inherited", {true, 14, 12}, {false, 10, 12}, false, {true, 14, 12}},
    };
    for (const Case& c : cases) {
        Size value;
        Size source;
        put(value, c.before);
        put(source, c.source);
        EXPECT_EQ(value.inheritFrom(source), c.changed) << c.what;
        expectSlots(value, c.after, c.what);
    }
}

// Only the effective value of the source counts: {false, 14, 13} gives an own value of 13, and the
// 14 in its hidden slot is ignored. The target's inherited slot is never touched.
TEST(StyleValueImpl, SetFromMakesTheSourcesEffectiveValueExplicit) {
    struct Case {
        const char* what;
        Slots before;
        Slots source;
        bool changed;
        Slots after;
    };
    const Case cases[] = {
        {"explicit and equal", {true, 12, 10}, {true, 12, 10}, false, {true, 12, 10}},
        {"equal but inherited", {false, 10, 12}, {true, 12, 10}, true, {true, 12, 12}},
        {"source value inherited", {true, 12, 10}, {false, 14, 13}, true, {true, 13, 10}},
        {"different", {false, 10, 10}, {true, 11, 10}, true, {true, 11, 10}},
    };
    for (const Case& c : cases) {
        Size value;
        Size source;
        put(value, c.before);
        put(source, c.source);
        EXPECT_EQ(value.setFrom(source), c.changed) << c.what;
        expectSlots(value, c.after, c.what);
    }
    // Source and target are one object here, so the effective 12 has to be read before the flag
    // changes; read afterwards, it would be the own slot's 10.
    Size self;
    put(self, {false, 10, 12});
    EXPECT_TRUE(self.setFrom(self));
    expectSlots(self, {true, 12, 12}, "from itself");
}

// The clone keeps one number, the effective value, and its other slot goes back to the tag's
// default of 10. From {true, 12, 15} an inherit-only clone is {false, 10, 12} and an explicit one
// is {true, 12, 10}; the 15 is dropped in both.
TEST(StyleValueImpl, CloneCarriesTheEffectiveValueAsInheritedOrExplicit) {
    struct Case {
        const char* what;
        Slots before;
        bool inheritOnly;
        Slots clone;
    };
    const Case cases[] = {
        {"inherit-only of a default", {false, 10, 10}, true, {false, 10, 10}},
        {"inherit-only of an explicit default", {true, 10, 15}, true, {false, 10, 10}},
        {"inherit-only of an explicit value", {true, 12, 15}, true, {false, 10, 12}},
        {"inherit-only of an inherited value", {false, 17, 15}, true, {false, 10, 15}},
        {"explicit of an inherited value", {false, 17, 15}, false, {true, 15, 10}},
        {"explicit of an explicit value", {true, 12, 15}, false, {true, 12, 10}},
    };
    for (const Case& c : cases) {
        Size value;
        put(value, c.before);
        const std::unique_ptr<StyleValue> clone = value.clone(c.inheritOnly);
        // Has to be an ASSERT, because the static_cast below is valid only if the clone really has
        // this tag.
        ASSERT_EQ(clone->typeKey(), styleKey<styles::TextSize>());
        expectSlots(static_cast<const Size&>(*clone), c.clone, c.what);
    }
}

// The inherited slot must still read 10 and not the 13 that a fresh line height holds, so the
// refusal has to come before anything is written.
TEST(StyleValueImpl, ValuesOfAnotherTagAreRefused) {
    Size size;
    const StyleValueImpl<styles::TextLineHeight> height;
    EXPECT_THROW(size.inheritFrom(height), std::invalid_argument);
    EXPECT_THROW(size.setFrom(height), std::invalid_argument);
    expectSlots(size, {false, 10, 10}, "untouched");
}

TEST(StyleValueImpl, EqualityFollowsTheValueType) {
    StyleValueImpl<styles::TextTypeFace> face;
    EXPECT_TRUE(face.set(L"Sans"));
    // A literal and a std::wstring with the same characters are equal, so the second set changes
    // nothing; a trailing space is enough to differ.
    EXPECT_FALSE(face.set(std::wstring(L"Sans")));
    EXPECT_TRUE(face.set(L"Sans "));

    StyleValueImpl<styles::MouseCursor> cursor;
    // The default is already the arrow, yet this returns true because the value turns explicit.
    EXPECT_TRUE(cursor.set(MouseCursor::getSystemCursor(SystemMouseCursor::Arrow)));
    // Another number that shows the arrow is the same platform cursor.
    EXPECT_FALSE(cursor.set(MouseCursor::getSystemCursor(SystemMouseCursor::Unassigned6)));
    EXPECT_TRUE(cursor.set(MouseCursor::getSystemCursor(SystemMouseCursor::IBeam)));

    StyleValueImpl<styles::DisabledColorMatrix> matrix;
    gfx::ColorMatrix m = matrix.value();
    EXPECT_TRUE(matrix.set(m));
    EXPECT_FALSE(matrix.set(m));
    // A difference in a single element makes the matrices unequal.
    m.at(3, 4) += 0.5f;
    EXPECT_TRUE(matrix.set(m));

    StyleValueImpl<styles::OwningPopupHost> host;
    auto owner = boost::make_shared<int>(1);
    // The aliasing constructor yields a PopupHost pointer that shares the int's reference count.
    // The pointer must never be dereferenced, as no PopupHost exists behind it.
    const boost::weak_ptr<PopupHost> live(
        boost::shared_ptr<PopupHost>(owner, reinterpret_cast<PopupHost*>(owner.get())));
    EXPECT_TRUE(host.set(live));
    EXPECT_FALSE(host.set(live));
    // The aliasing shared_ptr was a temporary, so owner holds the last strong reference and this
    // reset expires the one stored in host.
    owner.reset();
    // An expired reference counts as empty.
    EXPECT_FALSE(host.set(boost::weak_ptr<PopupHost>()));
}

}  // namespace
}  // namespace qm
