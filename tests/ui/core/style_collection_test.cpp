/*
 * Tests the container that holds one style value per tag. A value has an own and an inherited
 * slot, and its explicit flag selects which one is effective; most cases set up these slots and
 * then check the effective value, the flag and the reported change. The tests go from lookup and
 * insertion through set, merge and with to inheritance from a parent collection. The last group
 * changes the global theme, which supplies some of the defaults, and restores it afterwards.
 */
#include "ui/core/style_collection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/core/color_theme.h"
#include "ui/core/style_tags.h"

namespace qm {
namespace {

using styles::TextColor;
using styles::TextLineHeight;
using styles::TextSize;
using styles::TextTypeFace;
using styles::TextWeight;

// Lists the keys in iteration order and checks on the way that each value is stored under its own
// tag's key.
std::vector<StyleKey> keysOf(const StyleCollection& collection) {
    std::vector<StyleKey> keys;
    for (const auto& [key, value] : collection) {
        EXPECT_EQ(value->typeKey(), key);
        keys.push_back(key);
    }
    return keys;
}

TEST(StyleCollection, ValueOfAnAbsentTagIsTheDefaultAndInsertsNothing) {
    // The collection is const, so value() has to produce the default without storing anything; the
    // empty check and the null lookup confirm it.
    const StyleCollection collection;
    EXPECT_EQ(collection.value<TextSize>(), 10);
    EXPECT_EQ(collection.value<TextWeight>(), 1);
    EXPECT_EQ(collection.value<TextTypeFace>(), L"");
    EXPECT_EQ(collection.value<TextColor>(), 0xFFFFFFFFu);
    EXPECT_EQ(collection.value<styles::HandleColor>(), themeColors().handle);
    EXPECT_TRUE(collection.empty());
    EXPECT_EQ(collection.find(styleKey<TextSize>()), nullptr);
}

TEST(StyleCollection, GetInsertsOnceAtTheDefaultNotExplicit) {
    StyleCollection collection;
    StyleValueImpl<TextSize>& first = collection.get<TextSize>();
    EXPECT_FALSE(first.isExplicit());
    EXPECT_EQ(first.value(), 10);
    // Writes through the reference into the inherited slot. As the value is not explicit, 16
    // becomes the effective value, and the second get must return this same object without
    // resetting it to 10.
    first.inheritedValue() = 16;
    EXPECT_EQ(&collection.get<TextSize>(), &first);
    EXPECT_EQ(collection.size(), 1u);
    EXPECT_EQ(collection.value<TextSize>(), 16);
    EXPECT_EQ(collection.find(styleKey<TextSize>()), &first);
}

TEST(StyleCollection, SetReportsWhetherTheCollectionChanged) {
    struct Case {
        const char* what;
        bool heldExplicit;
        float held;
        float v;
        bool changed;
    };
    // Change means more than a different effective value. In the second row 12 stays 12, but the
    // value turns from inherited to explicit, so set reports true.
    const Case cases[] = {
        {"explicit equal value", true, 12, 12, false},
        {"equal value held by inheritance", false, 12, 12, true},
        {"explicit other value", true, 12, 13, true},
    };
    for (const Case& c : cases) {
        StyleCollection collection;
        StyleValueImpl<TextSize>& held = collection.get<TextSize>();
        held.setExplicit(c.heldExplicit);
        (c.heldExplicit ? held.ownValue() : held.inheritedValue()) = c.held;
        EXPECT_EQ(collection.set<TextSize>(c.v), c.changed) << c.what;
        EXPECT_TRUE(held.isExplicit()) << c.what;
        EXPECT_EQ(collection.value<TextSize>(), c.v) << c.what;
    }
    StyleCollection fresh;
    // 10 is already the default, yet the tag was absent, so storing it counts as a change. The
    // repeated call finds it explicit and equal and reports none.
    EXPECT_TRUE(fresh.set<TextSize>(10));
    EXPECT_FALSE(fresh.set<TextSize>(10));
}

TEST(StyleCollection, MergeMakesEveryTagOfTheOtherExplicitHere) {
    struct Case {
        const char* what;
        bool targetHolds;
        bool targetExplicit;
        float targetValue;
        bool otherExplicit;
        float otherValue;
        bool changed;
    };
    // What is merged is the other side's effective value, whichever slot it comes from. In the
    // third row an inherited 12 meets an explicit 12 here, so nothing changes; in the last row the
    // same inherited 12 is added as an explicit value.
    const Case cases[] = {
        {"equal explicit values", true, true, 12, true, 12, false},
        {"equal values, inherited here", true, false, 12, true, 12, true},
        {"other's value only inherited there", true, true, 12, false, 12, false},
        {"different values", true, true, 12, true, 14, true},
        {"tag absent here", false, false, 0, true, 12, true},
        {"absent here, inherited there", false, false, 0, false, 12, true},
    };
    for (const Case& c : cases) {
        StyleCollection target;
        if (c.targetHolds) {
            StyleValueImpl<TextSize>& held = target.get<TextSize>();
            held.setExplicit(c.targetExplicit);
            (c.targetExplicit ? held.ownValue() : held.inheritedValue()) = c.targetValue;
        }
        StyleCollection other;
        StyleValueImpl<TextSize>& source = other.get<TextSize>();
        source.setExplicit(c.otherExplicit);
        (c.otherExplicit ? source.ownValue() : source.inheritedValue()) = c.otherValue;

        EXPECT_EQ(target.merge(other), c.changed) << c.what;
        const auto* merged = target.find<TextSize>();
        ASSERT_NE(merged, nullptr) << c.what;
        EXPECT_TRUE(merged->isExplicit()) << c.what;
        // Reads the own slot directly, since value() alone would not show where the merge had
        // written.
        EXPECT_EQ(merged->ownValue(), c.otherValue) << c.what;
        // The other collection is read only.
        EXPECT_EQ(source.isExplicit(), c.otherExplicit) << c.what;
    }
}

TEST(StyleCollection, MergeOfSeveralTagsChangesWhenAnyOneDoes) {
    StyleCollection target;
    target.set<TextSize>(12);
    target.set<TextWeight>(2);
    StyleCollection same;
    same.set<TextSize>(12);
    same.set<TextWeight>(2);
    EXPECT_FALSE(target.merge(same));

    // The two equal tags alone reported no change; one new tag among them is enough to turn the
    // result to true.
    same.set<TextTypeFace>(L"Sans");
    EXPECT_TRUE(target.merge(same));
    EXPECT_EQ(target.size(), 3u);
    EXPECT_FALSE(target.merge(same));
    EXPECT_FALSE(target.merge(StyleCollection()));
}

TEST(StyleCollection, WithBuildsAnExplicitCopyAndLeavesTheBase) {
    StyleCollection base;
    base.get<TextLineHeight>().inheritedValue() = 20;  // held, not explicit
    base.set<TextSize>(12);

    // Each with() returns a new collection, so the second call works on the result of the first.
    // The size is 3 because TextSize replaces the base's 12 while TextWeight is added.
    const StyleCollection built = base.with<TextWeight>(2).with<TextSize>(14);
    EXPECT_EQ(built.size(), 3u);
    for (const auto& [key, value] : built) {
        // Holds for TextLineHeight too, which was only inherited in the base: copying makes its 20
        // explicit.
        EXPECT_TRUE(value->isExplicit());
    }
    EXPECT_EQ(built.value<TextLineHeight>(), 20);
    EXPECT_EQ(built.value<TextWeight>(), 2);
    EXPECT_EQ(built.value<TextSize>(), 14);

    EXPECT_EQ(base.size(), 2u);
    EXPECT_EQ(base.value<TextSize>(), 12);
    // The copy must not share value objects with the base, or making its line height explicit
    // would show up here.
    EXPECT_FALSE(base.find<TextLineHeight>()->isExplicit());
    EXPECT_EQ(base.find<TextWeight>(), nullptr);
}

TEST(StyleCollection, ValuesAreOrderedByTheirTagsKeys) {
    StyleCollection collection;
    collection.set<TextTypeFace>(L"Sans");
    collection.set<TextColor>(0xFF102030);
    collection.set<TextSize>(9);
    collection.set<styles::AlertColor>(0xFF000001);
    collection.set<TextWeight>(0);

    std::vector<StyleKey> expected = {styleKey<TextTypeFace>(), styleKey<TextColor>(), styleKey<TextSize>(),
                                      styleKey<styles::AlertColor>(), styleKey<TextWeight>()};
    // The expected order is computed, not written out, because the test assumes nothing about how
    // the keys compare. Sorting also places equal keys side by side, which lets adjacent_find
    // below detect two tags sharing a key.
    std::sort(expected.begin(), expected.end(), std::less<StyleKey>());
    EXPECT_EQ(keysOf(collection), expected);
    // One identity per tag.
    EXPECT_EQ(std::adjacent_find(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(styleKey<TextSize>(), styleKey<TextSize>());
}

TEST(StyleCollection, InheritingFromAParentReportsTheKeysWhoseEffectiveValueChanged) {
    StyleCollection parent;
    parent.set<TextSize>(14);
    parent.set<TextWeight>(2);
    parent.get<TextLineHeight>().inheritedValue() = 20;  // the parent's own inherited value passes on

    StyleCollection child;
    child.set<TextWeight>(0);          // explicit: hides the parent's
    child.set<TextColor>(0xFF00FF00);  // the parent lacks it: untouched
    child.get<TextSize>();             // held at the default

    // TextSize goes from its default 10 to 14 and TextLineHeight is newly added with 20, so both
    // are reported. TextWeight stays at its explicit 0 and is left out although its inherited slot
    // changes.
    std::vector<StyleKey> changed = child.inheritFrom(parent);
    std::vector<StyleKey> expected = {styleKey<TextSize>(), styleKey<TextLineHeight>()};
    std::sort(expected.begin(), expected.end(), std::less<StyleKey>());
    EXPECT_EQ(changed, expected);

    EXPECT_EQ(child.value<TextSize>(), 14);
    EXPECT_EQ(child.value<TextLineHeight>(), 20);
    EXPECT_FALSE(child.find<TextLineHeight>()->isExplicit());
    EXPECT_EQ(child.value<TextWeight>(), 0);
    // The parent's 2 is stored behind the explicit 0. This is what allows clearing the flag
    // further down to reveal it without inheriting again.
    EXPECT_EQ(child.find<TextWeight>()->inheritedValue(), 2);
    EXPECT_EQ(child.value<TextColor>(), 0xFF00FF00u);

    // Nothing new: nothing reported.
    EXPECT_TRUE(child.inheritFrom(parent).empty());
    // Clearing the explicit flag shows the parent's current value without another copy.
    child.get<TextWeight>().setExplicit(false);
    EXPECT_EQ(child.value<TextWeight>(), 2);
}

// Theme colours are defaults read when a value is made, so a value made earlier keeps the old one.
class StyleThemeDefaults : public ::testing::Test {
  protected:
    // The theme is global state, so the default one is put back even when a check fails, and later
    // tests see the usual colours.
    void TearDown() override { applyColorTheme(ThemeColors()); }
};

TEST_F(StyleThemeDefaults, ThemeDefaultsAreReadWhenTheValueIsMade) {
    applyColorTheme(ThemeColors());
    StyleCollection before;
    const gfx::ColorMatrix builtInMatrix = disabledColorMatrix();
    // Inserting the values now fixes their defaults; value() on an absent tag would read the theme
    // afresh at each call.
    before.get<styles::TextColorHover>();
    before.get<styles::DisabledColorMatrix>();

    ThemeColors changed;
    changed.handle = 0xFF123456;
    changed.disabled_tint = 0xFF404040;
    applyColorTheme(changed);

    // 0xFFCACACA comes from the default theme. The stored value keeps it after the handle colour
    // has changed.
    EXPECT_EQ(before.value<styles::TextColorHover>(), 0xFFCACACAu);
    EXPECT_EQ(before.value<styles::DisabledColorMatrix>(), builtInMatrix);
    StyleCollection after;
    EXPECT_EQ(after.get<styles::TextColorHover>().value(), 0xFF123456u);
    EXPECT_EQ(after.get<styles::HandleColor>().value(), 0xFF123456u);
    EXPECT_EQ(after.get<styles::DisabledColorMatrix>().value(), disabledColorMatrix());
    // Shows that the new tint really alters the matrix; otherwise the comparisons above could not
    // tell an old default from a new one.
    EXPECT_NE(disabledColorMatrix(), builtInMatrix);
    // An absent tag reads the current theme too.
    EXPECT_EQ(StyleCollection().value<styles::TextColorHover>(), 0xFF123456u);
}

}  // namespace
}  // namespace qm
