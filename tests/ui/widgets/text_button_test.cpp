/*
 * Drives a TextButton inside a whole UI and checks its colours, icon and caption layout, enabled
 * state and clicks. The fixture registers a fixed-width face and writes two icons as resources, so
 * that sizes can be worked out by hand, and add() attaches a styled button at (10, 10). Tests
 * change styles or properties, or send pointer and key input through the UI, and then call
 * settle() before reading what depends on an update. Since the UI keeps pointer, focus and
 * modifier state, loops that reuse it undo that state after each case.
 */
#include "ui/widgets/text_button.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include <boost/make_shared.hpp>

#include "sdk/src/common/util/resource.h"
#include "tests/support/test_fonts.h"
#include "tests/ui/core/component_fixture.h"
#include "tests/ui/gfx/pixel_probe.h"
#include "tests/ui/widgets/vec_bytes.h"
#include "ui/core/fonts.h"
#include "ui/core/key_codes.h"
#include "ui/core/key_event.h"
#include "ui/core/mouse_event.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/fixed_typeface.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/region.h"
#include "ui/widgets/label.h"
#include "ui/widgets/list_container.h"
#include "ui/widgets/vector_drawing.h"

namespace qm {
namespace {

// The values all differ, so a colour found on the caption or background tells which style it came
// from.
constexpr gfx::Color kText = 0xFF101010;
constexpr gfx::Color kHoverText = 0xFF202020;
constexpr gfx::Color kToggledText = 0xFF303030;
constexpr gfx::Color kRest = 0xFF404040;
constexpr gfx::Color kHovered = 0xFF505050;
constexpr gfx::Color kClicked = 0xFF606060;

// Buttons in a UI of 400 x 300 with a fixed-advance face (every character 5 wide at size 10, line
// height 15) and a 27 x 27 icon at "icons/square.vec".
class TextButtonTest : public ::testing::Test {
  protected:
    // The face and the icons have to be in place before add() builds a button that names them.
    void SetUp() override {
        Fonts::insert(L"Fixed", gfx::FontStyle{}, std::make_shared<gfx::FixedTypeface>());
        resources_.write(
            "icons/square.vec",
            test::VecBytes(27, 27).move(0, 0).line(27, 0).line(27, 27).fill(0, 0, 0).end().str());
        resources_.write("icons/small.vec",
                         test::VecBytes(9, 9).move(0, 0).line(9, 0).line(9, 9).fill(0, 0, 0).end().str());
        // A fixed root leaves free space around the small buttons, so a point such as (390, 290)
        // can serve as "outside".
        ui_->root()->setFixedSize(400, 300);
    }
    // The fonts are held outside the fixture and would otherwise carry over into later tests. This
    // runs before the members are destroyed, so the UI still exists at this point.
    void TearDown() override { Fonts::freeAll(); }

    // Styles, text and icon are set before the button joins the root, so the first update already
    // sees them. Buttons added one after another share the same corner and overlap unless they are
    // anchored again or removed.
    boost::shared_ptr<TextButton> add(const std::wstring& text, const std::wstring& icon = L"") {
        auto button = boost::make_shared<TextButton>();
        button->setStyle<styles::TextTypeFace>(L"Fixed");
        button->setStyle<styles::TextSize>(10);
        button->setStyle<styles::TextLineHeight>(15);
        button->setStyle<styles::TextBaseLine>(12);
        button->setText(text);
        button->setIcon(icon);
        button->anchorTopLeft(10, 10);
        ui_->root()->addChild(button);
        settle();
        return button;
    }

    void settle() { ui_->processPendingUpdates(); }

    // A point inside the button, in device pixels (scale 1).
    void moveInto(const TextButton& button) {
        // The rectangle must be current, so layout changes need a settle() before this call. For a
        // button at (10, 10) the pointer goes to (12, 12), which requires a button more than 2
        // wide and high.
        const gfx::Rect r = button.windowRect();
        ui_->dispatchMouseMoveTo(r.left + 2, r.top + 2);
        settle();
    }

    // Declared before the UI, so the resources exist first and are destroyed after it.
    test::TestResources resources_;
    boost::shared_ptr<UI> ui_ = testing::makeUI();
};

TEST_F(TextButtonTest, AppearanceFollowsToggledActiveAndPressedStates) {
    // The pointer and focus situations a case can put the button in. PressedOutside presses inside
    // and then moves away with the button still held.
    enum class State { Rest, Hovered, HoveredPressed, Focused, PressedOutside };
    struct Case {
        const char* name;
        bool toggled;
        bool fill;
        State state;
        bool toggledTextSet;
        std::optional<gfx::Color> caption;  // empty: inherits the button's text colour again
        gfx::Color background;
        // A value of 0 stands for no hover colour, and the caption then keeps the colour it has
        // without hovering.
        gfx::Color hoverText = kHoverText;
    };
    // Hovering or focus makes the button active, and an active caption takes the hover colour
    // ahead of the toggled one. A toggled button that fills uses its text colour as background in
    // every state; without filling, the background follows the pointer as on a plain button.
    // Pressing shows the clicked background only while the pointer is inside, so leaving with the
    // button held returns to the rest look. A toggled button at rest without a toggled colour gets
    // an explicit caption colour of 0.
    const Case cases[] = {
        {"plain at rest", false, true, State::Rest, true, std::nullopt, kRest},
        {"plain hovered", false, true, State::Hovered, true, kHoverText, kHovered},
        {"plain pressed", false, true, State::HoveredPressed, true, kHoverText, kClicked},
        {"plain focused", false, true, State::Focused, true, kHoverText, kHovered},
        {"plain pressed, pointer left", false, true, State::PressedOutside, true, std::nullopt, kRest},
        {"filled toggled at rest", true, true, State::Rest, true, kToggledText, kText},
        {"filled toggled hovered", true, true, State::Hovered, true, kHoverText, kText},
        {"filled toggled pressed", true, true, State::HoveredPressed, true, kHoverText, kText},
        {"filled toggled focused", true, true, State::Focused, true, kHoverText, kText},
        {"unfilled toggled at rest", true, false, State::Rest, true, kToggledText, kRest},
        {"unfilled toggled hovered", true, false, State::Hovered, true, kHoverText, kHovered},
        {"unfilled toggled pressed", true, false, State::HoveredPressed, true, kHoverText, kClicked},
        {"unfilled toggled focused", true, false, State::Focused, true, kHoverText, kHovered},
        {"toggled without toggled colour", true, true, State::Rest, false, 0u, kText},
        {"toggled without toggled colour, hovered", true, true, State::Hovered, false, kHoverText, kText},
        {"plain, no hover colour, hovered", false, true, State::Hovered, true, kText, kHovered, 0},
        {"toggled, no hover colour, hovered", true, true, State::Hovered, true, kToggledText, kText, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer may still be where the previous case left it, and the new button appears at
        // that same place. Parking it first keeps the Rest case from starting out hovered.
        ui_->dispatchMouseMoveTo(390, 290);
        auto button = add(L"Go", L"icons/square.vec");
        button->setStyle<styles::TextColor>(kText);
        button->setStyle<styles::TextColorHover>(c.hoverText);
        if (c.toggledTextSet) {
            button->setStyle<TextButton::ToggledTextColor>(kToggledText);
        }
        button->setStyle<TextButton::BackgroundColor>(kRest);
        button->setStyle<TextButton::HoveredBackgroundColor>(kHovered);
        button->setStyle<TextButton::ClickedBackgroundColor>(kClicked);
        // Only then: a press would focus a focusable button, which keeps it active outside.
        button->setFocusableWhenEnabled(c.state == State::Focused);
        // Both are set before one common update, so the toggled state is first evaluated with the
        // wanted fill flag.
        button->fillWhenToggled = c.fill;
        button->setToggled(c.toggled);
        settle();
        switch (c.state) {
            case State::Rest:
                break;
            case State::Hovered:
                moveInto(*button);
                break;
            case State::HoveredPressed:
                moveInto(*button);
                // The press is held while the colours are checked; the release comes at the end of
                // the case.
                ui_->dispatchMouseDown(MouseEvent::kLeft);
                break;
            case State::Focused:
                button->focus();
                break;
            case State::PressedOutside:
                moveInto(*button);
                ui_->dispatchMouseDown(MouseEvent::kLeft);
                ui_->dispatchMouseMoveTo(390, 290);
                break;
        }
        settle();
        // The lookup is made on the label's own styles, where an entry that is not explicit holds
        // the value inherited from the button. This separates a caption set to kText from one that
        // merely inherits it.
        const auto* caption = button->label()->styles().find<styles::TextColor>();
        ASSERT_NE(caption, nullptr);
        if (c.caption) {
            EXPECT_TRUE(caption->isExplicit());
            EXPECT_EQ(caption->value(), *c.caption);
        } else {
            EXPECT_FALSE(caption->isExplicit());
            EXPECT_EQ(caption->value(), kText);
        }
        // With no icon colour set, the icon has to match the caption in every case.
        EXPECT_EQ(button->iconDrawing()->overrideColor, caption->value());
        EXPECT_EQ(button->backgroundColor, c.background);
        // Release, focus and removal are done for each case, whether or not it pressed or focused,
        // so that nothing held over affects the next one.
        ui_->dispatchMouseUp(MouseEvent::kLeft);
        ui_->setFocus(nullptr);
        button->removeFromParent();
    }
}

TEST_F(TextButtonTest, TogglingBackRestoresTheInheritedCaptionAndAnOwnIconColourWins) {
    auto button = add(L"Go", L"icons/square.vec");
    button->setStyle<styles::TextColor>(kText);
    button->setToggled(true);
    settle();
    // No toggled colour was set, so the caption is explicitly 0 while the background takes the
    // text colour.
    EXPECT_EQ(button->label()->styles().value<styles::TextColor>(), 0u);
    EXPECT_EQ(button->backgroundColor, kText);
    button->setToggled(false);
    settle();
    // The value alone would not show this: the explicit entry must be gone, so that later changes
    // of the button's colour reach the caption again.
    EXPECT_FALSE(button->label()->styles().find<styles::TextColor>()->isExplicit());
    EXPECT_EQ(button->iconDrawing()->overrideColor, kText);
    // From here on the icon no longer follows the caption.
    button->setIconColor(0xFF00FF00);
    settle();
    EXPECT_EQ(button->iconDrawing()->overrideColor, 0xFF00FF00u);
    EXPECT_TRUE(button->iconDrawing()->useOverrideColor);
    button->setIconSingleColor(false);
    settle();
    EXPECT_FALSE(button->iconDrawing()->useOverrideColor);
}

TEST_F(TextButtonTest, IconScaleFollowsTheLineHeightUnlessTurnedOff) {
    struct Case {
        const char* name;
        std::optional<float> lineHeight;  // empty: removed from the button
        std::optional<float> iconScale;
        std::optional<bool> autoScale;
        float scale;
        float gap;
    };
    // With automatic scaling the result is IconScale times line height divided by the icon's
    // height: 1.75 * 15 / 27 is about 0.97, and 1 * 54 / 27 is 2. An absent line height counts as
    // 13, and an absent IconScale as 1.75. The gap depends on IconScale and not on the final
    // scale: the last case draws at 2 but keeps the gap of 3 that belongs to 1.
    const Case cases[] = {
        {"line height 15", 15.0f, std::nullopt, std::nullopt, 1.75f * 15 / 27, 6},
        {"line height absent", std::nullopt, std::nullopt, std::nullopt, 1.75f * 13 / 27, 6},
        {"auto scale on", 27.0f, 1.5f, true, 1.5f, 5},
        {"auto scale off", 15.0f, 1.25f, false, 1.25f, 4},
        {"scale 1", 54.0f, 1.0f, std::nullopt, 2.0f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built by hand because add() would set a line height, which one of the cases needs to be
        // absent.
        auto button = boost::make_shared<TextButton>();
        if (c.lineHeight) {
            button->setStyle<styles::TextLineHeight>(*c.lineHeight);
        }
        if (c.iconScale) {
            button->setStyle<TextButton::IconScale>(*c.iconScale);
        }
        if (c.autoScale) {
            button->setStyle<TextButton::AutoScaleIcon>(*c.autoScale);
        }
        button->setIcon(L"icons/square.vec");
        ui_->root()->addChild(button);
        settle();
        EXPECT_FLOAT_EQ(button->iconDrawing()->scale, c.scale);
        EXPECT_FLOAT_EQ(button->content()->spacing(), c.gap);
        EXPECT_NEAR(button->iconBox()->size().width, 27 * c.scale, 0.01);
        button->removeFromParent();
    }
}

TEST_F(TextButtonTest, IconPositionArrangesIconAndCaption) {
    struct Case {
        std::int32_t position;
        std::int32_t orientation;
        bool iconFirst;
        std::int32_t iconHorizontal;
        std::int32_t iconVertical;
    };
    // The icon's alignment value of 1 sits on the axis across the list: vertical in a horizontal
    // list, horizontal in a vertical one.
    const Case cases[] = {
        {TextButton::kIconLeft, ListContainer::kHorizontal, true, 0, 1},
        {TextButton::kIconRight, ListContainer::kHorizontal, false, 0, 1},
        {TextButton::kIconAbove, ListContainer::kVertical, true, 1, 0},
        {TextButton::kIconBelow, ListContainer::kVertical, false, 1, 0},
    };
    // One button goes through all the positions, so each step also tests the move from the
    // previous arrangement.
    auto button = add(L"Caption", L"icons/square.vec");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        button->setIconPosition(c.position);
        settle();
        const auto& parts = button->content()->children();
        // A part left over from the previous position, or added twice, would show up in this
        // count.
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[0], c.iconFirst ? button->iconBox() : button->label());
        EXPECT_EQ(parts[1], c.iconFirst ? button->label() : button->iconBox());
        EXPECT_EQ(button->content()->orientation(), c.orientation);
        EXPECT_EQ(button->iconBox()->horizontalAlignment(), c.iconHorizontal);
        EXPECT_EQ(button->iconBox()->verticalAlignment(), c.iconVertical);
        // In the list arrangements the button has the list as its single child; icon and caption
        // are inside it.
        ASSERT_EQ(button->children().size(), 1u);
        // The list puts the gap after the first part's extent rounded up to whole points.
        const gfx::Rect icon = button->iconBox()->windowRect();
        const gfx::Rect caption = button->label()->windowRect();
        const gfx::Rect& first = c.iconFirst ? icon : caption;
        const gfx::Rect& second = c.iconFirst ? caption : icon;
        if (c.orientation == ListContainer::kHorizontal) {
            // The icon is 27 * 1.75 * 15 / 27 = 26.25 wide, rounded up to 27, so a caption on its
            // right starts 33 after it. With the caption first, 7 characters of 5 make 35, and the
            // icon starts 41 after it. The 6 is the gap for the default IconScale.
            EXPECT_FLOAT_EQ(second.left - first.left, std::ceil(first.width()) + 6);
        } else {
            EXPECT_FLOAT_EQ(second.top - first.top, std::ceil(first.height()) + 6);
        }
    }
    button->setIconPosition(TextButton::kIconOverlaid);
    settle();
    // Overlaying takes both parts out of the list and makes them direct children of the button,
    // with the caption after the icon.
    EXPECT_TRUE(button->content()->children().empty());
    const auto& direct = button->children();
    ASSERT_EQ(direct.size(), 3u);
    EXPECT_EQ(direct[1], button->iconBox());
    EXPECT_EQ(direct[2], button->label());
    EXPECT_EQ(button->iconBox()->horizontalAlignment(), UIComponent::kAlignCenter);
    EXPECT_EQ(button->iconBox()->verticalAlignment(), UIComponent::kAlignCenter);
    // Back to the list: the button holds the list alone again.
    button->setIconPosition(TextButton::kIconLeft);
    settle();
    EXPECT_EQ(button->children().size(), 1u);
    EXPECT_EQ(button->content()->children().size(), 2u);
}

TEST_F(TextButtonTest, EmptyPartsCollapseAndAnIconSizeKeepsASpacer) {
    // Neither text nor icon: background and padding only.
    auto bare = add(L"");
    bare->setPadding(3, 20, 3, 20);
    settle();
    EXPECT_EQ(bare->iconBox()->visibility(), UIComponent::kCollapsed);
    EXPECT_EQ(bare->label()->visibility(), UIComponent::kCollapsed);
    // Only the padding remains: 20 + 20 across and 3 + 3 down. A collapsed part adds neither its
    // own size nor a gap.
    EXPECT_EQ(bare->size(), (gfx::Size{40, 6}));

    // An icon size without an icon: an empty box of that width before the caption.
    auto spaced = add(L"abc");
    // The -1 leaves the height unset, and the width alone is enough to keep the box.
    spaced->setIconSize(50, -1);
    settle();
    EXPECT_EQ(spaced->iconBox()->visibility(), UIComponent::kVisible);
    EXPECT_FLOAT_EQ(spaced->iconBox()->size().width, 50);
    // The caption starts after the box of 50 and the gap of 6.
    EXPECT_FLOAT_EQ(spaced->label()->position().x, 56);
    // The last term is the caption, three characters of 5.
    EXPECT_FLOAT_EQ(spaced->size().width, 50 + 6 + 15);

    // Clearing the text leaves the icon alone to decide the width.
    auto iconOnly = add(L"abc", L"icons/square.vec");
    // Automatic scaling off and a scale of 1 make the icon exactly 27 wide, so the total below
    // shows that no gap is left beside the collapsed caption.
    iconOnly->setStyle<TextButton::AutoScaleIcon>(false);
    iconOnly->setStyle<TextButton::IconScale>(1.0f);
    iconOnly->setText(L"");
    settle();
    EXPECT_EQ(iconOnly->label()->visibility(), UIComponent::kCollapsed);
    EXPECT_FLOAT_EQ(iconOnly->size().width, 27);

    // Clearing the icon while a size is set keeps the spacer, without the old drawing.
    iconOnly->setIconSize(40, 40);
    iconOnly->setIcon(L"");
    settle();
    EXPECT_EQ(iconOnly->iconBox()->visibility(), UIComponent::kVisible);
    // The box being visible is not enough: the previous icon's shapes must be gone from the
    // drawing as well.
    EXPECT_TRUE(iconOnly->iconDrawing()->drawing().elements.empty());
    EXPECT_EQ(iconOnly->iconBox()->size(), (gfx::Size{40, 40}));

    // No size either: the icon box collapses.
    iconOnly->setIconSize(-1, -1);
    settle();
    EXPECT_EQ(iconOnly->iconBox()->visibility(), UIComponent::kCollapsed);
}

TEST_F(TextButtonTest, IconOffsetMovesTheIconAgainstTheCaptionCentre) {
    auto button = add(L"abc", L"icons/small.vec");
    button->setStyle<TextButton::AutoScaleIcon>(false);
    button->setStyle<TextButton::IconScale>(1.0f);
    // The extra height leaves room above and below the 9-high icon, so the offset can show as a
    // change of position.
    button->setFixedHeight(40);
    settle();
    // Taken before the offset is set, so the check compares a movement and not an absolute place.
    const float centred = button->iconBox()->position().y;
    button->setIconOffset({0, 2});
    settle();
    // The centre offset carries the opposite sign: an icon offset of 2 is stored as -2 and moves
    // the icon down by 2.
    EXPECT_EQ(button->iconBox()->centerOffset(), (gfx::Point{0, -2}));
    EXPECT_FLOAT_EQ(button->iconBox()->position().y, centred + 2);
}

TEST_F(TextButtonTest, ContentHeightModeAndTextAlignmentReachTheParts) {
    auto button = add(L"abc", L"icons/small.vec");
    // There is no settle() in this test, so the setters themselves must pass the values on to the
    // label and icon box.
    button->setContentHeightMode(UIComponent::kAlignFill);
    EXPECT_EQ(button->label()->verticalAlignment(), UIComponent::kAlignFill);
    EXPECT_EQ(button->iconBox()->verticalAlignment(), UIComponent::kAlignFill);
    for (const std::int32_t alignment : {0, 1, 2, 3}) {
        button->setTextAlignment(alignment);
        EXPECT_EQ(button->label()->textAlignment(), alignment);
        // A label that fits its text is aligned to the start; with the other alignments it fills
        // the width, which gives the text room to be aligned in.
        EXPECT_EQ(button->label()->horizontalAlignment(),
                  alignment == Label::kAlignTextFit ? UIComponent::kAlignStart : UIComponent::kAlignFill);
    }
}

TEST_F(TextButtonTest, DisabledButtonTakesNoPointerAndDrawsThroughTheMatrix) {
    auto button = add(L"", L"");
    // Without text, icon or padding the button would have no area, so it gets a fixed one from
    // (10, 10) to (50, 30).
    button->setFixedSize(40, 20);
    button->setStyle<TextButton::BackgroundColor>(0xFF3060C0);
    button->setStyle<TextButton::HoveredBackgroundColor>(kHovered);
    gfx::ColorMatrix matrix;
    // Each row is one output channel: four factors and a constant. Red, green and blue ignore
    // their input and become 0.5, while alpha is passed through, so the drawn colour clearly
    // differs from the background that went in.
    matrix.values = {0, 0, 0, 0, 0.5f,  //
                     0, 0, 0, 0, 0.5f,  //
                     0, 0, 0, 0, 0.5f,  //
                     0, 0, 0, 1, 0};
    button->setStyle<styles::DisabledColorMatrix>(matrix);
    button->setEnabled(false);
    settle();
    EXPECT_FALSE(button->isMouseEnabled());
    ASSERT_TRUE(button->hasLayerPaint());
    EXPECT_EQ(button->layerPaint().colorFilter(), matrix);

    // Connected before any input is sent, so that a click on the disabled button would be counted.
    testing::Counter clicks;
    clicks.watch(button->clicked);
    moveInto(*button);
    ui_->dispatchMouseDown(MouseEvent::kLeft);
    ui_->dispatchMouseUp(MouseEvent::kLeft);
    settle();
    EXPECT_FALSE(button->clickHandler().isHovered());
    // The hovered style is set, so a disabled button that still reacted to the pointer would show
    // kHovered here.
    EXPECT_EQ(button->backgroundColor, 0xFF3060C0u);
    EXPECT_EQ(clicks.count, 0);

    const auto surface = gfx::RasterSurface::make({400, 300});
    // Rendering goes through the UI and not the button's own draw, so that the layer paint with
    // the colour matrix takes part.
    ui_->render(surface->canvas(), gfx::Region(gfx::IRect::makeWH(400, 300)));
    // Pixel (20, 20) is inside the button. A difference of 1 per channel is allowed for rounding.
    EXPECT_LE(gfx::test::channelDistance(gfx::test::colorAt(*surface, 20, 20), matrix.apply(0xFF3060C0)), 1);

    button->setEnabled(true);
    settle();
    EXPECT_FALSE(button->hasLayerPaint());
    // The pointer still rests at (12, 12) from the disabled part. Moving it out and back gives the
    // enabled button a new entry to react to.
    ui_->dispatchMouseMoveTo(390, 290);
    moveInto(*button);
    EXPECT_TRUE(button->clickHandler().isHovered());
    EXPECT_EQ(button->backgroundColor, kHovered);
}

TEST_F(TextButtonTest, ReturnClicksOnlyAnEnabledFocusableAttachedButton) {
    struct Case {
        const char* name;
        bool enabled;
        bool focusable;
        bool attached;
        int clicks;
    };
    const Case cases[] = {
        {"enabled and focusable", true, true, true, 1},
        {"not focusable", true, false, true, 0},
        {"disabled", false, true, true, 0},
        {"detached", true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = add(L"Ok");
        // Moved off the default corner, so the position expected in the event below can be told
        // apart from it.
        button->anchorTopLeft(30, 40);
        button->setFocusableWhenEnabled(c.focusable);
        button->setEnabled(c.enabled);
        settle();
        // Being focusable takes both the flag and the enabled state.
        EXPECT_EQ(button->isFocusable(), c.focusable && c.enabled);
        std::vector<MouseEvent> events;
        const auto token = boost::make_shared<int>(0);
        // The handlers refer to locals of this iteration while ui_ lives on, so they must not be
        // called once the iteration is over.
        button->clicked.connect(token, [&](UIComponent& source, MouseEvent& e) {
            EXPECT_EQ(&source, button.get());
            events.push_back(e);
        });
        int unhandled = 0;
        ui_->unhandledKey[KeyEvent::kKeyDown].connect(token, [&](KeyEvent&) { ++unhandled; });
        const KeyModifiers modifiers(KeyModifiers::kShift | KeyModifiers::kAlt);
        if (c.attached) {
            ui_->setFocus(button);
            ui_->dispatchModifiers(modifiers);
            // The key counts as unhandled even in the case where it clicks: the button reacts to
            // Return without consuming it.
            EXPECT_FALSE(ui_->dispatchKeyDown(keys::Enter));
            EXPECT_EQ(unhandled, 1);
            // Space must not click. A second event from it would break the count checked below.
            ui_->dispatchKeyDown(keys::Space);
        } else {
            // The UI has no path to a detached button, so the key is emitted straight on the
            // button's own bubble-phase signal. This reaches the handler, which must then decline
            // because the button is not attached.
            button->removeFromParent();
            KeyEvent key = KeyEvent::makeKeyDown(modifiers, keys::Enter);
            button->keyEvents(KeyEvent::kKeyDown, UIComponent::kBubblePhase).emit(key);
        }
        // Fatal, because the first event is read next.
        ASSERT_EQ(int(events.size()), c.clicks);
        if (c.clicks == 1) {
            const MouseEvent& e = events[0];
            // The event for a key click is made up by the button: a left button press from source
            // 2, placed at the button's top-left corner, with the modifiers of the key and a
            // payload that is present but empty.
            EXPECT_EQ(e.kind(), MouseEvent::kButtonDown);
            EXPECT_EQ(e.pointerSource(), 2);
            EXPECT_EQ(e.button(), MouseEvent::kLeft);
            EXPECT_EQ(e.modifiers(), modifiers);
            ASSERT_NE(e.payload(), nullptr);
            EXPECT_EQ(e.payload()->type, nullptr);
            EXPECT_FALSE(e.payload()->object);
            EXPECT_EQ(e.position(), (gfx::Point{30, 40}));
            EXPECT_EQ(e.delta(), (gfx::Point{}));
            EXPECT_FALSE(e.inverted());
        }
        // Modifiers and focus belong to the shared UI and would otherwise reach the next case.
        ui_->dispatchModifiers(KeyModifiers());
        ui_->setFocus(nullptr);
        button->removeFromParent();
    }
}

TEST_F(TextButtonTest, MouseClickPassesTheRealEvent) {
    auto button = add(L"Ok");
    std::vector<MouseEvent> events;
    const auto token = boost::make_shared<int>(0);
    button->clicked.connect(token, [&](UIComponent&, MouseEvent& e) { events.push_back(e); });
    moveInto(*button);
    ui_->dispatchMouseDown(MouseEvent::kLeft);
    ui_->dispatchMouseUp(MouseEvent::kLeft);
    ASSERT_EQ(events.size(), 1u);
    // A mouse click fires on release, so the event handed on is the button-up, unlike the
    // button-down that a key click reports.
    EXPECT_EQ(events[0].kind(), MouseEvent::kButtonUp);
    EXPECT_EQ(events[0].pointerSource(), MouseEvent::kMouse);
    // This is the real pointer position: the corner (10, 10) plus the 2 that moveInto adds.
    EXPECT_EQ(events[0].position(), (gfx::Point{12, 12}));
    // The right button does not click.
    ui_->dispatchMouseDown(MouseEvent::kRight);
    ui_->dispatchMouseUp(MouseEvent::kRight);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(TextButtonTest, IsItsOwnMouseTargetWithAPointingHand) {
    auto button = add(L"Caption", L"icons/square.vec");
    const gfx::Rect caption = button->label()->windowRect();
    // The point lies inside the caption, yet the button is found, so the label does not take the
    // pointer away from it.
    EXPECT_EQ(ui_->findComponentAt({caption.left + 1, caption.top + 1}, true), button);
    EXPECT_EQ(button->styles().value<styles::MouseCursor>(),
              MouseCursor::getSystemCursor(SystemMouseCursor::PointingHand));
}

TEST_F(TextButtonTest, FocusableFlagSetAfterTheFirstUpdateTakesEffect) {
    auto button = add(L"Ok");
    EXPECT_FALSE(button->isFocusable());
    // add() has already run an update, so this covers a flag changed on a live button and not one
    // read at construction.
    button->setFocusableWhenEnabled(true);
    settle();
    EXPECT_TRUE(button->isFocusable());
    // The flag stays set, but disabling overrides it at the next update.
    button->setEnabled(false);
    settle();
    EXPECT_FALSE(button->isFocusable());
}

}  // namespace
}  // namespace qm
