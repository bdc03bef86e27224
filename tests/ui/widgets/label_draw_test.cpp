/*
 * Checks what a label draws and how its links answer the mouse, using a fixed font in which the
 * tested letters are 5 wide, so positions can be worked out by hand. Markup such as [c=name|text]
 * for links, [u|text] and [b|text] splits the text into runs. The record helper settles the label,
 * draws it into a recording canvas and returns the calls of one kind in drawing order. The send
 * helper emits mouse events on the label directly, so hover and press state build up from one call
 * to the next. The last test uses a real UI and surface to check the cached layer.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "tests/ui/widgets/label_fixture.h"
#include "ui/core/mouse_cursor.h"
#include "ui/core/mouse_event.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/recording_canvas.h"
#include "ui/gfx/region.h"
#include "ui/widgets/label.h"

namespace qm {
namespace {

using gfx::DrawCall;

// Three different colours, so that a run's paint tells which style it was taken from.
constexpr gfx::Color kText = 0xFF112233;
constexpr gfx::Color kLink = 0xFF0000FF;
constexpr gfx::Color kHover = 0xFF00FF00;

class LabelDrawTest : public testing::FixedFontLabelTest {
  protected:
    // A start-aligned label 200 x 20 with the three colours set.
    static boost::shared_ptr<Label> makeColoured(const std::wstring& text) {
        auto label = makeLabel(text);
        label->setTextAlignment(Label::kAlignTextStart);
        label->setFixedSize(200, 20);
        label->setStyle<styles::TextColor>(kText);
        label->setStyle<styles::TextColorLink>(kLink);
        label->setStyle<styles::TextColorHover>(kHover);
        return label;
    }

    // Settling first brings the layout up to date with style and size changes made since the last
    // call. Each call draws afresh, so tests can compare results before and after a mouse event.
    static std::vector<DrawCall> record(Label& label, DrawCall::Op op) {
        settle(label);
        gfx::RecordingCanvas canvas;
        label.draw(canvas);
        std::vector<DrawCall> out;
        for (const DrawCall& call : canvas.drawCalls()) {
            if (call.op == op) {
                out.push_back(call);
            }
        }
        return out;
    }

    static void send(Label& label, std::int32_t kind, gfx::Point at, std::int32_t button = MouseEvent::kLeft,
                     bool* handled = nullptr) {
        // The event goes straight to the label's bubble phase without hit testing, so the same
        // point serves as position and local position, and points outside the label are possible.
        MouseEvent event(kind, MouseEvent::kMouse, button, KeyModifiers(), &emptyPayload, at);
        event.setLocalPosition(at);
        label.mouseEvents(kind, UIComponent::kBubblePhase).emit(event);
        // Callers that do not care about the result pass no pointer.
        if (handled) {
            *handled = event.handled;
        }
    }
};

TEST_F(LabelDrawTest, RunsTakeTextLinkAndHoverColours) {
    // The runs are a at 0..5, link at 5..25 and b from 25.
    auto label = makeColoured(L"a[c=go|link]b");
    auto glyphs = record(*label, DrawCall::Op::DrawGlyphs);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0].text, U"a");
    EXPECT_EQ(glyphs[0].paint->color(), kText);
    EXPECT_EQ(glyphs[1].text, U"link");
    EXPECT_EQ(glyphs[1].paint->color(), kLink);
    EXPECT_EQ(glyphs[2].paint->color(), kText);
    // Drawn at the run's left on the base line.
    EXPECT_EQ(glyphs[1].positions.front(), (gfx::Point{5, 12}));

    // x = 10 lies inside the link; only that run may change its colour.
    send(*label, MouseEvent::kMove, {10, 5});
    glyphs = record(*label, DrawCall::Op::DrawGlyphs);
    EXPECT_EQ(glyphs[1].paint->color(), kHover);
    EXPECT_EQ(glyphs[0].paint->color(), kText);

    // Leaving must drop the hover even though no move off the link came first.
    send(*label, MouseEvent::kLeave, {-1, -1});
    glyphs = record(*label, DrawCall::Op::DrawGlyphs);
    EXPECT_EQ(glyphs[1].paint->color(), kLink);
}

TEST_F(LabelDrawTest, LinkColourZeroMeansTheTextColourButHoverStillApplies) {
    auto label = makeColoured(L"[c=go|link]");
    // 0 stands for no link colour of its own, not for transparent text.
    label->setStyle<styles::TextColorLink>(0);
    EXPECT_EQ(record(*label, DrawCall::Op::DrawGlyphs).at(0).paint->color(), kText);
    send(*label, MouseEvent::kMove, {2, 2});
    EXPECT_EQ(record(*label, DrawCall::Op::DrawGlyphs).at(0).paint->color(), kHover);
}

TEST_F(LabelDrawTest, UnderlinesFollowTheLinkUnderlineMode) {
    struct Case {
        std::int32_t mode;
        bool textUnderline;
        int plain;    // underlines when not hovered
        int hovered;  // underlines while the link is hovered
    };
    // The text holds a link and an underlined span.
    const Case cases[] = {{0, false, 2, 2}, {1, false, 1, 2}, {2, false, 1, 1}, {2, true, 3, 3}};
    for (const Case& c : cases) {
        auto label = makeColoured(L"[c=go|link] [u|under]");
        label->setStyle<styles::TextLinkUnderline>(c.mode);
        label->setStyle<styles::TextUnderline>(c.textUnderline);
        EXPECT_EQ(record(*label, DrawCall::Op::DrawLine).size(), std::size_t(c.plain)) << c.mode;
        // The link starts at x = 0 and is 20 wide, so this point hovers it.
        send(*label, MouseEvent::kMove, {2, 2});
        EXPECT_EQ(record(*label, DrawCall::Op::DrawLine).size(), std::size_t(c.hovered)) << c.mode;
    }
}

TEST_F(LabelDrawTest, UnderlineIsAStrokeBelowTheBaseLineOfUnderlineThickness) {
    auto label = makeColoured(L"ab[u|cd]");
    const auto lines = record(*label, DrawCall::Op::DrawLine);
    ASSERT_EQ(lines.size(), 1u);
    // ab takes up 0..10 and cd 10..20, so the line covers just the marked run. Its y of 13.5 is
    // 1.5 below the base line at 12.
    EXPECT_EQ(lines[0].a, (gfx::Point{10, 13.5f}));
    EXPECT_EQ(lines[0].b, (gfx::Point{20, 13.5f}));
    EXPECT_EQ(lines[0].paint->style(), gfx::Paint::Style::Stroke);
    // The fixed face states a thickness of size / 20.
    EXPECT_FLOAT_EQ(lines[0].paint->strokeWidth(), 0.5f);
    // The text after an underline is filled again.
    auto label2 = makeColoured(L"[u|cd]ef");
    const auto glyphs = record(*label2, DrawCall::Op::DrawGlyphs);
    ASSERT_EQ(glyphs.size(), 2u);
    // Underlines are stroked; if that paint style carried over, ef would be drawn as outlines.
    EXPECT_EQ(glyphs[1].paint->style(), gfx::Paint::Style::Fill);
}

TEST_F(LabelDrawTest, EllipsisIsDrawnAtTheCutRunsRight) {
    auto label = makeColoured(L"abcdefghij");
    label->setWrapMode(Label::kWrapEllipsis);
    // Ten letters need 50, so a width of 30 forces a cut.
    label->setFixedSize(30, 20);
    const auto glyphs = record(*label, DrawCall::Op::DrawGlyphs);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].text, U"abcd");
    EXPECT_EQ(glyphs[1].text, U"\u2026");
    // The four letters left end at 4 x 5 = 20, where the ellipsis follows in a glyph call of its
    // own.
    EXPECT_EQ(glyphs[1].positions.front(), (gfx::Point{20, 12}));
}

TEST_F(LabelDrawTest, OnlyBoldRunsAreEmboldened) {
    auto label = makeColoured(L"a[b|b]c");
    const auto glyphs = record(*label, DrawCall::Op::DrawGlyphs);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_FALSE(glyphs[0].font->isEmbolden());
    EXPECT_TRUE(glyphs[1].font->isEmbolden());
    EXPECT_FALSE(glyphs[2].font->isEmbolden());
    // Bold is made by emboldening the same typeface, not by switching to another one.
    EXPECT_EQ(glyphs[1].font->typeface(), glyphs[0].font->typeface());
}

TEST_F(LabelDrawTest, VerticalAndUpsideDownTurnTheText) {
    struct Case {
        bool vertical;
        bool upsideDown;
        gfx::Point origin;  // where the text's (0, 0) lands
        gfx::Point along;   // where (10, 0) lands
    };
    // The label is 20 x 100.
    const Case cases[] = {
        {false, false, {0, 0}, {10, 0}},
        {true, false, {0, 100}, {0, 90}},
        {false, true, {20, 100}, {10, 100}},
        {true, true, {20, 0}, {20, 10}},
    };
    for (const Case& c : cases) {
        auto label = makeColoured(L"ab");
        label->setFixedSize(20, 100);
        label->setVertical(c.vertical);
        label->setUpsideDown(c.upsideDown);
        const auto glyphs = record(*label, DrawCall::Op::DrawGlyphs);
        ASSERT_EQ(glyphs.size(), 1u);
        // Two mapped points fix both where the text begins and which way it runs.
        const gfx::Point o = glyphs[0].matrix.mapXY(0, 0);
        const gfx::Point a = glyphs[0].matrix.mapXY(10, 0);
        EXPECT_NEAR(o.x, c.origin.x, 1e-4) << c.vertical << c.upsideDown;
        EXPECT_NEAR(o.y, c.origin.y, 1e-4) << c.vertical << c.upsideDown;
        EXPECT_NEAR(a.x, c.along.x, 1e-4) << c.vertical << c.upsideDown;
        EXPECT_NEAR(a.y, c.along.y, 1e-4) << c.vertical << c.upsideDown;
    }
}

// --- Links ---

using LabelLinkTest = LabelDrawTest;

TEST_F(LabelLinkTest, PressAndReleaseOnOneRunClickOnce) {
    auto label = makeColoured(L"x [c=first|one] [c=second|two]");
    settle(*label);
    std::vector<std::wstring> clicked;
    const auto token = boost::make_shared<int>(0);
    label->linkClicked.connect(token, [&](Label& from, const std::wstring& name) {
        EXPECT_EQ(&from, label.get());
        clicked.push_back(name);
    });
    // "one" spans 10..25, "two" 30..45.
    bool handled = false;
    // Press and release lie at different points of the same run; the click needs the same link,
    // not the same spot.
    send(*label, MouseEvent::kButtonDown, {12, 5}, MouseEvent::kLeft, &handled);
    EXPECT_TRUE(handled);
    send(*label, MouseEvent::kButtonUp, {20, 5}, MouseEvent::kLeft, &handled);
    EXPECT_TRUE(handled);
    // The link's name from the markup is reported, not its visible text.
    EXPECT_EQ(clicked, std::vector<std::wstring>{L"first"});

    // Pressed on one link, released on the other.
    send(*label, MouseEvent::kButtonDown, {12, 5});
    send(*label, MouseEvent::kButtonUp, {32, 5});
    // Released with nothing pressed.
    send(*label, MouseEvent::kButtonUp, {32, 5});
    // Pressed on a link, released beside it, then released on it.
    send(*label, MouseEvent::kButtonDown, {12, 5});
    send(*label, MouseEvent::kButtonUp, {2, 5});
    // The release beside the link already ended the press, so this second release finds nothing to
    // complete.
    send(*label, MouseEvent::kButtonUp, {12, 5});
    EXPECT_EQ(clicked, std::vector<std::wstring>{L"first"});

    // The right button is left unhandled.
    send(*label, MouseEvent::kButtonDown, {32, 5}, MouseEvent::kRight, &handled);
    // handled is overwritten by each send that receives the pointer, so the earlier true does not
    // linger.
    EXPECT_FALSE(handled);
    send(*label, MouseEvent::kButtonUp, {32, 5}, MouseEvent::kRight, &handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(clicked.size(), 1u);

    // Pressing off every link is not handled.
    send(*label, MouseEvent::kButtonDown, {2, 5}, MouseEvent::kLeft, &handled);
    EXPECT_FALSE(handled);
}

TEST_F(LabelLinkTest, ALayoutBetweenPressAndReleaseClicksNothing) {
    auto label = makeColoured(L"[c=go|link]");
    settle(*label);
    int clicks = 0;
    const auto token = boost::make_shared<int>(0);
    label->linkClicked.connect(token, [&](Label&, const std::wstring&) { ++clicks; });
    send(*label, MouseEvent::kButtonDown, {2, 5});
    // The layout comes out the same and the pointer has not moved, yet the press does not survive
    // it: a click needs both halves within one layout.
    label->layoutText();
    send(*label, MouseEvent::kButtonUp, {2, 5});
    EXPECT_EQ(clicks, 0);
}

TEST_F(LabelLinkTest, CursorIsAPointingHandOverLinksOnly) {
    auto label = makeColoured(L"ab [c=go|link]");
    settle(*label);
    const MouseCursor hand = MouseCursor::getSystemCursor(SystemMouseCursor::PointingHand);
    const MouseCursor arrow = MouseCursor::getSystemCursor(SystemMouseCursor::Arrow);
    // Three characters of 5 come before the link, so it covers 15..35 and x = 20 is on it.
    send(*label, MouseEvent::kMove, {20, 5});
    EXPECT_EQ(label->styles().value<styles::MouseCursor>(), hand);
    EXPECT_TRUE(label->hasPendingChanges());
    // Settles the change just made before the pointer moves back to plain text.
    settle(*label);
    send(*label, MouseEvent::kMove, {2, 5});
    EXPECT_EQ(label->styles().value<styles::MouseCursor>(), arrow);
    // Leaving keeps the cursor style.
    send(*label, MouseEvent::kMove, {20, 5});
    send(*label, MouseEvent::kLeave, {-1, -1});
    EXPECT_EQ(label->styles().value<styles::MouseCursor>(), hand);
}

TEST_F(LabelDrawTest, ColourAndUnderlineChangesRepaintTheCachedLayer) {
    const auto ui = boost::make_shared<UI>();
    ui->root()->setFixedSize(220, 40);
    auto label = makeColoured(L"a[c=go|link]b");
    ui->root()->addChild(label);
    ui->processPendingUpdates();
    // As large as the root, so the render below covers the whole label.
    const auto surface = gfx::RasterSurface::make({220, 40});
    const std::vector<std::function<void()>> changes = {
        [&] { label->setStyle<styles::TextColor>(0xFFFF0000); },
        [&] { label->setStyle<styles::TextColorLink>(0xFF00FFFF); },
        [&] { label->setStyle<styles::TextColorHover>(0xFFFFFF00); },
        [&] { label->setStyle<styles::TextUnderline>(true); },
        [&] { label->setStyle<styles::TextLinkUnderline>(2); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        // Rendering refreshes the cached layer and clears its dirty flag. Without that in each
        // round, a flag left from the previous change would let the next one pass unnoticed.
        ui->render(surface->canvas(), gfx::Region(gfx::IRect::makeWH(220, 40)));
        ASSERT_FALSE(label->layerDirty());
        changes[i]();
        ui->processPendingUpdates();
        // No mouse event is sent here, so even the hover colour has to dirty the layer while
        // nothing is hovered.
        EXPECT_TRUE(label->layerDirty());
    }
}

}  // namespace
}  // namespace qm
