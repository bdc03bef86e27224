/*
 * Checks the values style tags yield before anything sets them. defaultOf reads a tag's default by
 * two routes and hands it back, and the tests compare it with a literal, with the current theme or
 * with the system arrow cursor. The last test looks at keys instead, since a tag built from a
 * template must give a separate key for each payload class.
 */
#include "ui/core/style_tags.h"

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "ui/core/color_theme.h"
#include "ui/core/style_collection.h"

namespace qm {
namespace {

// A fresh value of the tag and the reading of a collection that lacks it agree on the default.
template <class Tag>
typename Tag::ValueType defaultOf() {
    const StyleValueImpl<Tag> fresh;
    // EXPECT is needed here because the ASSERT macros return without a value and would not compile
    // in a function that returns one. On a mismatch the test is marked failed but still goes on
    // with the fresh value.
    EXPECT_TRUE(styleValuesEqual(fresh.value(), StyleCollection().value<Tag>()));
    return fresh.value();
}

// Serves only as a template argument, so it needs no members and is never created.
struct DragPayloadForTest {};

TEST(StyleTags, PlainDefaults) {
    EXPECT_EQ(defaultOf<styles::TextTypeFace>(), L"");
    EXPECT_EQ(defaultOf<styles::TextWeight>(), 1);
    EXPECT_EQ(defaultOf<styles::TextSize>(), 10.0f);
    EXPECT_EQ(defaultOf<styles::TextItalic>(), false);
    EXPECT_EQ(defaultOf<styles::TextLineHeight>(), 13.0f);
    EXPECT_EQ(defaultOf<styles::TextBaseLine>(), 10.0f);
    EXPECT_EQ(defaultOf<styles::TextCapLine>(), 3.0f);
    EXPECT_EQ(defaultOf<styles::TextLeading>(), 0.0f);
    EXPECT_EQ(defaultOf<styles::TextCase>(), 0);
    EXPECT_EQ(defaultOf<styles::TextUnderline>(), false);
    EXPECT_EQ(defaultOf<styles::TextLinkUnderline>(), 0);
    EXPECT_EQ(defaultOf<styles::TextColor>(), 0xFFFFFFFFu);
    EXPECT_EQ(defaultOf<styles::TextColorLink>(), 0u);
    EXPECT_EQ(defaultOf<styles::MetaModeFilter<DragPayloadForTest>>(), false);
    EXPECT_EQ(defaultOf<styles::InheritedMetaModeFilter<DragPayloadForTest>>(), false);
    // A weak_ptr has no operator== for EXPECT_EQ to use, so the empty default is recognised by
    // being expired.
    EXPECT_TRUE(defaultOf<styles::OwningPopupHost>().expired());
}

TEST(StyleTags, ColourDefaultsComeFromTheTheme) {
    const ThemeColors& theme = themeColors();
    // The tag name is carried along only for the failure message, as the loop would otherwise not
    // show which row differs.
    struct Case {
        const char* tag;
        gfx::Color value;
        gfx::Color expected;
    };
    const Case cases[] = {
        {"TextColorHover", defaultOf<styles::TextColorHover>(), theme.handle},
        {"ForegroundColor", defaultOf<styles::ForegroundColor>(), theme.foreground},
        {"WindowBackgroundColor", defaultOf<styles::WindowBackgroundColor>(), theme.window_background},
        {"MainBackgroundColor", defaultOf<styles::MainBackgroundColor>(), theme.main_background},
        {"PanelBackgroundColor", defaultOf<styles::PanelBackgroundColor>(), theme.panel_background},
        {"ControlBackgroundColor", defaultOf<styles::ControlBackgroundColor>(), theme.control_background},
        {"ActiveColor", defaultOf<styles::ActiveColor>(), theme.active},
        {"PassiveColor", defaultOf<styles::PassiveColor>(), theme.passive},
        {"HandleColor", defaultOf<styles::HandleColor>(), theme.handle},
        {"EncoderColor", defaultOf<styles::EncoderColor>(), theme.encoder},
        {"AlertColor", defaultOf<styles::AlertColor>(), theme.alert},
        {"SelectionBackgroundColor", defaultOf<styles::SelectionBackgroundColor>(),
         theme.selection_background},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value, c.expected) << c.tag;
    }
    // The built-in theme, so a wrong member would show.
    EXPECT_EQ(defaultOf<styles::AlertColor>(), 0xFFBF312Eu);
    // The literals hold only while the built-in theme is the current one, so a test in the same
    // process that applies another theme has to put it back.
    EXPECT_EQ(defaultOf<styles::SelectionBackgroundColor>(), 0xFF314D75u);
    EXPECT_EQ(defaultOf<styles::DisabledColorMatrix>(), disabledColorMatrix());
}

TEST(StyleTags, CursorTagsDefaultToTheArrow) {
    const MouseCursor arrow = MouseCursor::getSystemCursor(SystemMouseCursor::Arrow);
    // Cursors are compared through their operator!=, hence the negated form.
    EXPECT_FALSE(defaultOf<styles::MouseCursor>() != arrow);
    EXPECT_FALSE(defaultOf<styles::MetaModeMouseCursor>() != arrow);
}

TEST(StyleTags, FilterTagsOfDifferentPayloadClassesAreDifferentKeys) {
    struct OtherPayload {};
    EXPECT_NE(styleKey<styles::MetaModeFilter<DragPayloadForTest>>(),
              styleKey<styles::MetaModeFilter<OtherPayload>>());
    // The payload is the same on both sides, so the key has to depend on the template as well as
    // on its argument.
    EXPECT_NE(styleKey<styles::MetaModeFilter<DragPayloadForTest>>(),
              styleKey<styles::InheritedMetaModeFilter<DragPayloadForTest>>());
}

}  // namespace
}  // namespace qm
