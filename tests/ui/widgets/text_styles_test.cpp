/*
 * Pins the exact contents of the preset text styles. Each preset is a StyleCollection, and a
 * shared helper looks up one tag at a time and checks that it is held explicitly with the expected
 * value. Checking the collection's size as well proves that it holds nothing beyond the tags
 * looked up.
 */
#include "ui/widgets/text_styles.h"

#include <string>

#include <gtest/gtest.h>

#include "ui/core/style_tags.h"

namespace qm {
namespace {

// The assertion on the pointer returns from this helper before it is dereferenced, but the calling
// test goes on to its next check. The name tells the presets apart in the failure output.
template <class Tag>
void expectExplicit(const StyleCollection& preset, const typename Tag::ValueType& value, const char* name) {
    const auto* held = preset.find<Tag>();
    ASSERT_NE(held, nullptr) << name;
    EXPECT_TRUE(held->isExplicit()) << name;
    EXPECT_EQ(held->value(), value) << name;
}

TEST(TextStyles, PresetsHoldTheirFamilySizeAndLineMetrics) {
    struct Case {
        const char* name;
        const StyleCollection& preset;
        float size;
        float baseLine;
        float capLine;
        float lineHeight;
    };
    // The numbers are size, base line, cap line and line height. They are listed in full because
    // they follow no single ratio: the base line equals the size for "body" but is one more for
    // "small".
    const Case cases[] = {
        {"body", bodyTextStyle, 12, 12, 4, 15},
        {"tiny", tinyTextStyle, 7, 7, 2, 9},
        {"small", smallTextStyle, 9, 10, 3, 12},
        {"compact", compactTextStyle, 11, 11, 4, 13},
        {"medium", mediumTextStyle, 15, 16, 5, 20},
        {"large", largeTextStyle, 19, 19, 5, 23},
        {"extra large", extraLargeTextStyle, 22, 22, 6, 27},
    };
    for (const Case& c : cases) {
        // Six entries and six distinct tags found below leave no room for an extra style.
        EXPECT_EQ(c.preset.size(), 6u) << c.name;
        expectExplicit<styles::TextTypeFace>(c.preset, L"Sans", c.name);
        expectExplicit<styles::TextWeight>(c.preset, 1, c.name);
        expectExplicit<styles::TextSize>(c.preset, c.size, c.name);
        expectExplicit<styles::TextBaseLine>(c.preset, c.baseLine, c.name);
        expectExplicit<styles::TextCapLine>(c.preset, c.capLine, c.name);
        expectExplicit<styles::TextLineHeight>(c.preset, c.lineHeight, c.name);
    }
}

TEST(TextStyles, MonospaceHoldsOnlyItsFiveValues) {
    EXPECT_EQ(monospaceTextStyle.size(), 5u);
    // A missing weight differs from a default one: applying this preset brings no weight of its
    // own, whereas the presets above set it to 1.
    EXPECT_EQ(monospaceTextStyle.find<styles::TextWeight>(), nullptr);
    expectExplicit<styles::TextTypeFace>(monospaceTextStyle, L"Lucida Console", "mono");
    expectExplicit<styles::TextSize>(monospaceTextStyle, 12, "mono");
    expectExplicit<styles::TextBaseLine>(monospaceTextStyle, 11, "mono");
    expectExplicit<styles::TextCapLine>(monospaceTextStyle, 4, "mono");
    expectExplicit<styles::TextLineHeight>(monospaceTextStyle, 13, "mono");
}

}  // namespace
}  // namespace qm
