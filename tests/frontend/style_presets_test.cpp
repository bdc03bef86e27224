/*
 * Pins the values of the text style presets and of the primary button's style. The first test
 * builds each collection and reads the type face, weight, size, line metrics and underline back
 * from it by style tag. The second applies a preset to a component that already has other values
 * and checks that the preset wins.
 */
#include "frontend/style_presets.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <functional>

#include "ui/core/style_tags.h"
#include "ui/core/ui_component.h"
#include "ui/widgets/primary_button_style.h"
#include "ui/widgets/text_button.h"

namespace qm {
namespace {

TEST(StylePresetsTest, EveryPresetCarriesAllItsValuesInTheLightWeight) {
    struct Case {
        const char* name;
        // The text presets are functions that return a collection, so each case stores something
        // callable and builds its collection inside the loop.
        std::function<StyleCollection()> preset;
        float size, baseLine, capLine, lineHeight;
        bool underline;
    };
    const Case cases[] = {
        {"title", titleTextStyle, 33, 34, 9, 41, false},
        {"heading", headingTextStyle, 18, 18, 5, 22, false},
        {"large heading", largeHeadingTextStyle, 20, 20, 5, 24, false},
        {"light body", lightBodyTextStyle, 12, 12, 4, 15, false},
        {"light", lightTextStyle, 15, 16, 5, 20, false},
        {"link", linkTextStyle, 12, 12, 4, 15, true},
        {"primary button",
         [] {
             // primaryButtonStyle is an object and not a function; merging it into an empty
             // collection gives it the same call form as the others.
             StyleCollection copy;
             copy.merge(primaryButtonStyle);
             return copy;
         },
         22, 22, 6, 27, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StyleCollection styles = c.preset();
        EXPECT_EQ(styles.value<styles::TextTypeFace>(), L"Sans");
        EXPECT_EQ(styles.value<styles::TextWeight>(), 0);
        EXPECT_EQ(styles.value<styles::TextSize>(), c.size);
        EXPECT_EQ(styles.value<styles::TextBaseLine>(), c.baseLine);
        EXPECT_EQ(styles.value<styles::TextCapLine>(), c.capLine);
        EXPECT_EQ(styles.value<styles::TextLineHeight>(), c.lineHeight);
        EXPECT_EQ(styles.value<styles::TextUnderline>(), c.underline);
    }
    EXPECT_EQ(primaryButtonStyle.value<styles::TextColor>(), 0xffffffffu);
    EXPECT_EQ(primaryButtonStyle.value<styles::TextColorHover>(), 0xffffffffu);
    // The clicked background equals the resting one; only hovering changes the colour.
    EXPECT_EQ(primaryButtonStyle.value<TextButton::BackgroundColor>(), 0xff4cbf4au);
    EXPECT_EQ(primaryButtonStyle.value<TextButton::HoveredBackgroundColor>(), 0xff54d352u);
    EXPECT_EQ(primaryButtonStyle.value<TextButton::ClickedBackgroundColor>(), 0xff4cbf4au);
}

TEST(StylePresetsTest, ApplyingAPresetReplacesATypeFaceSetBefore) {
    const auto component = boost::make_shared<UIComponent>();
    // Both starting values differ from the preset's. A preset that left out the face or the weight
    // would let "Serif" or 2 show through, and the checks below would fail.
    component->setStyle<styles::TextTypeFace>(L"Serif");
    component->setStyle<styles::TextWeight>(2);
    component->applyStyles(lightTextStyle());
    EXPECT_EQ(component->styles().value<styles::TextTypeFace>(), L"Sans");
    EXPECT_EQ(component->styles().value<styles::TextWeight>(), 0);
}

}  // namespace
}  // namespace qm
