/*
 * Checks what a UIComponent puts on a canvas, when its cached layer is painted anew, and which
 * fonts and text widths follow from its styles. The paint tests call the component with a
 * recording canvas and read back the operations, colours and geometry of the recorded calls. The
 * layer tests go through the Cached helper, whose counter on the drawn signal tells a new content
 * paint from a reuse of the layer, and they compare pixels where the result matters more than the
 * calls. The text tests run in a fixture that switches the process-wide font set, and hold the
 * component's measures against a plain gfx::Font.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_fonts.h"
#include "tests/ui/core/component_fixture.h"
#include "ui/core/decoration.h"
#include "ui/core/fonts.h"
#include "ui/core/style_tags.h"
#include "ui/gfx/fixed_typeface.h"
#include "ui/gfx/font_manager.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/recording_canvas.h"

namespace qm {
namespace {

using gfx::DrawCall;
using gfx::Point;
using gfx::Rect;
using Op = DrawCall::Op;
using testing::Counter;
using testing::make;
using testing::makeUI;

// The size is set directly, without a layout pass, so a test knows the exact geometry that the
// painting code will see.
UIComponent::Ptr square(float w, float h) {
    auto c = make();
    c->setSize(w, h);
    return c;
}

// Writes what each step of a decoration does, and where painting happens, into one log.
class Logger : public Decoration {
  public:
    // The log is kept by reference and shared by several loggers, which is what shows their order
    // relative to each other; it must outlive them all.
    Logger(std::string name, std::vector<std::string>& log, int margin = 0)
        : name_(std::move(name)), log_(log), margin_(margin) {}
    void drawBehind(UIComponent&, gfx::Canvas&) override { log_.push_back(name_ + ".behind"); }
    void drawFirst(UIComponent&, gfx::Canvas&) override { log_.push_back(name_ + ".first"); }
    void drawOver(UIComponent&, gfx::Canvas&) override { log_.push_back(name_ + ".over"); }
    void drawAfterChildren(UIComponent&, gfx::Canvas&) override { log_.push_back(name_ + ".after"); }
    int margin(const UIComponent&) const override { return margin_; }

  private:
    std::string name_;
    std::vector<std::string>& log_;
    int margin_;
};

// The shadow is the component's rectangle moved by shadowSize both ways: 0..10 with a shadow of 4
// becomes 4..14. How much of it is drawn depends on whether the background would hide the
// overlapping part.
TEST(ComponentPaintContent, ShadowShapeFollowsBackgroundAndCorners) {
    struct Case {
        const char* name;
        gfx::Color background;
        float radius;
        Op shadowOp;
    };
    // Alpha FE is one step short of opaque, yet already calls for the whole rectangle, since the
    // shadow shows through. A corner radius calls for the rounded shape even under an opaque
    // background.
    const Case cases[] = {
        {"opaque square", 0xFF336699, 0, Op::DrawPath},
        {"alpha FE", 0xFE336699, 0, Op::DrawRect},
        {"transparent", 0, 0, Op::DrawRect},
        {"rounded", 0xFF336699, 3, Op::DrawRRect},
    };
    for (const Case& c : cases) {
        auto component = square(10, 10);
        component->backgroundColor = c.background;
        component->shadowSize = 4;
        component->setCornerRadius(c.radius);
        gfx::RecordingCanvas canvas;
        component->paintContent(canvas);
        const auto calls = canvas.drawCalls();
        // Anything from 0x01000000 up has a non-zero alpha, so the background adds a second call;
        // with alpha 0 the shadow is the only one.
        ASSERT_EQ(calls.size(), c.background >= 0x01000000u ? 2u : 1u) << c.name;
        const DrawCall& shadow = calls[0];
        ASSERT_EQ(shadow.op, c.shadowOp) << c.name;
        EXPECT_EQ(shadow.paint->color(), 0x20000000u);
        EXPECT_TRUE(shadow.paint->isAntiAlias());
        EXPECT_EQ(shadow.paint->style(), gfx::Paint::Style::Fill);
        switch (c.shadowOp) {
            case Op::DrawPath:
                // Under an opaque square only an L along the right and bottom edges is drawn. Its
                // inner corner lies at 9, not 10, so the L reaches one point beneath the
                // background and leaves no gap at the edge.
                EXPECT_EQ(shadow.path.points(),
                          (std::vector<Point>{{14, 14}, {4, 14}, {4, 9}, {9, 9}, {9, 4}, {14, 4}}));
                EXPECT_EQ(shadow.path.verbs().back(), gfx::Path::Verb::Close);
                break;
            case Op::DrawRect:
                EXPECT_EQ(shadow.rect, Rect::makeLTRB(4, 4, 14, 14)) << c.name;
                break;
            default:
                EXPECT_EQ(shadow.rrect.rect(), Rect::makeLTRB(4, 4, 14, 14));
                for (const Point& r : shadow.rrect.radii()) {
                    EXPECT_EQ(r, (Point{3, 3}));
                }
                EXPECT_EQ(calls[1].op, Op::DrawRRect);
                EXPECT_EQ(calls[1].rrect.rect(), Rect::makeWH(10, 10));
        }
        if (calls.size() == 2) {
            EXPECT_EQ(calls[1].paint->color(), c.background);
        }
    }
}

// The border has an opaque colour, so it is the width of 0 that suppresses it. The drawn signal
// must still fire once, because handlers may paint content of their own on a component that has no
// looks itself.
TEST(ComponentPaintContent, ATransparentComponentWithoutBorderOnlyDraws) {
    auto component = square(10, 10);
    component->borderColor = 0xFF000000;
    component->borderWidth = 0;
    Counter drawn;
    drawn.watch(component->drawn);
    gfx::RecordingCanvas canvas;
    component->paintContent(canvas);
    EXPECT_TRUE(canvas.calls().empty());
    EXPECT_EQ(drawn.count, 1);
}

TEST(ComponentPaintContent, BorderIsStrokedOnTheHalfPointWithItsDashes) {
    const auto dashes = gfx::DashEffect::make({2, 1}, 0);
    // Radius 0 and radius 2 take different drawing operations, but the stroke's paint and the
    // rectangle it follows must be the same for both.
    for (const float radius : {0.0f, 2.0f}) {
        auto component = square(10, 10);
        component->borderColor = 0x80FF0000;
        component->borderPathEffect = dashes;
        component->setCornerRadius(radius);
        gfx::RecordingCanvas canvas;
        component->paintContent(canvas);
        const auto calls = canvas.drawCalls();
        // Neither a background nor a shadow is set, so the stroke has to be the only call.
        ASSERT_EQ(calls.size(), 1u);
        const gfx::Paint& paint = *calls[0].paint;
        EXPECT_EQ(paint.style(), gfx::Paint::Style::Stroke);
        EXPECT_EQ(paint.strokeWidth(), 1);
        EXPECT_EQ(paint.color(), 0x80FF0000u);
        EXPECT_EQ(paint.pathEffect(), dashes);
        // A stroke of width 1 centred on 0.5 covers 0 to 1, and one centred on 9.5 covers 9 to 10,
        // so the border stays inside the 10 x 10 bounds.
        const Rect edge = Rect::makeLTRB(0.5f, 0.5f, 9.5f, 9.5f);
        if (radius == 0) {
            ASSERT_EQ(calls[0].op, Op::DrawRect);
            EXPECT_EQ(calls[0].rect, edge);
        } else {
            ASSERT_EQ(calls[0].op, Op::DrawRRect);
            EXPECT_EQ(calls[0].rrect.rect(), edge);
        }
    }
}

// The steps before the content run through the decorations in list order, and those after it run
// in reverse, so that "a" encloses "b" like nested brackets. Each step finishes for both
// decorations before the next step begins.
TEST(ComponentPaintContent, PaintsInItsFixedOrderWithDecorationsAround) {
    std::vector<std::string> log;
    auto component = square(10, 10);
    component->backgroundColor = 0xFF000000;
    component->borderColor = 0xFFFFFFFF;
    component->shadowSize = 1;
    component->decorations().push_back(boost::make_shared<Logger>("a", log));
    component->decorations().push_back(boost::make_shared<Logger>("b", log));
    // Both the token and the log live until the end of the test, as the handler connected with the
    // token refers to the log.
    const auto token = boost::make_shared<int>(0);
    component->drawn.connect(token, [&log](UIComponent&, gfx::Canvas&) { log.push_back("draw"); });
    gfx::RecordingCanvas canvas;
    component->drawDecorationsUnder(canvas);
    component->paintContent(canvas);
    component->drawDecorationsOver(canvas);
    EXPECT_EQ(log, (std::vector<std::string>{"a.behind", "b.behind", "a.first", "b.first", "draw", "b.over",
                                             "a.over", "b.after", "a.after"}));
    // The loggers draw nothing, so the three recorded calls belong to the component: shadow, then
    // background, then border on top.
    const auto calls = canvas.drawCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].paint->color(), 0x20000000u);
    EXPECT_EQ(calls[1].paint->color(), 0xFF000000u);
    EXPECT_EQ(calls[2].paint->style(), gfx::Paint::Style::Stroke);
}

// A cached component that counts how often its content is painted.
struct Cached {
    UIComponent::Ptr component;
    Counter drawn;
    // The counter starts watching only after the set-up. From then on its count rises with each
    // content paint and stays put when the layer is merely copied out.
    explicit Cached(float w, float h) : component(square(w, h)) {
        component->setCached(true);
        component->backgroundColor = 0xFF2080C0;
        drawn.watch(component->drawn);
    }
    // Paints at position p (points) on a canvas scaled by s.
    void paintAt(gfx::Canvas& canvas, float s, Point p) {
        // Scaling comes before translating, so p is multiplied too: 3.25 points at scale 2 land on
        // device pixel 6.5. Restoring the saved state keeps repeated paints on one canvas from
        // adding up their matrices.
        const int saved = canvas.save();
        canvas.scale(s, s);
        canvas.translate(p.x, p.y);
        component->paint(canvas, s);
        canvas.restoreToCount(saved);
    }
};

TEST(ComponentLayer, SizeFollowsScaleAndPaintMargin) {
    struct Case {
        float w, h, scale;
        int margin;
        gfx::ISize layer;
    };
    // Each side is the scaled size rounded up, plus the scaled margin rounded up on both ends,
    // plus one pixel. 10.2 at scale 2 gives 20.4, so 21 + 1 = 22; a margin of 3 at 1.5 gives 4.5,
    // so 5 on each end and 15 + 10 + 1 = 26.
    const Case cases[] = {
        {10.2f, 5, 2, 0, {22, 11}},
        {10, 10, 1, 0, {11, 11}},
        {10, 10, 1.5f, 3, {15 + 10 + 1, 15 + 10 + 1}},
        {10000, 30, 2, 0, {20001, 61}},  // a wide edit box still gets a layer
    };
    for (const Case& c : cases) {
        Cached cached(c.w, c.h);
        cached.component->setPaintMargin(c.margin);
        // The target is far smaller than the widest layer, so the expected sizes also show that a
        // layer is not cut down to the surface it is drawn on.
        auto target = gfx::RasterSurface::make({40, 40});
        cached.paintAt(target->canvas(), c.scale, {0, 0});
        ASSERT_NE(cached.component->layerSurface(), nullptr) << c.w;
        EXPECT_EQ(cached.component->layerSurface()->size(), c.layer)
            << c.w << " x " << c.h << " at " << c.scale;
    }
}

TEST(ComponentLayer, RepaintsForANewFractionalDeviceOffsetOnly) {
    Cached cached(10, 10);
    gfx::RecordingCanvas canvas;
    // At scale 2 the point (3, 4) is device pixel (6, 8), with no fraction. Moving x to 3.25 gives
    // 6.5 and forces a new paint; 3.75 gives 7.5, whose fraction is again 0.5, so the layer can be
    // reused.
    cached.paintAt(canvas, 2, {3, 4});
    EXPECT_EQ(cached.drawn.count, 1);
    cached.paintAt(canvas, 2, {3, 4});
    EXPECT_EQ(cached.drawn.count, 1);
    // Half a device pixel (a quarter point at scale 2).
    cached.paintAt(canvas, 2, {3.25f, 4});
    EXPECT_EQ(cached.drawn.count, 2);
    // A whole device pixel further: the same fraction.
    cached.paintAt(canvas, 2, {3.75f, 4});
    EXPECT_EQ(cached.drawn.count, 2);
    // Another scale.
    cached.paintAt(canvas, 1, {3.75f, 4});
    EXPECT_EQ(cached.drawn.count, 3);
    // The image lands on whole device pixels.
    const auto calls = canvas.drawCalls();
    // In the last paint x is 3.75 at scale 1. The image goes to the whole pixel 3, and the
    // remaining 0.75 is already part of what was painted into the layer; drawing the image at 3.75
    // would resample and blur it.
    ASSERT_EQ(calls.back().op, Op::DrawImageRect);
    const Point origin = calls.back().matrix.mapPoint(calls.back().rect.topLeft());
    EXPECT_EQ(origin, (Point{3, 4}));
}

// The layer paint is applied when the finished image is drawn, so changing the alpha needs no new
// content. A repaint request or a new margin does make the layer's content stale.
TEST(ComponentLayer, LayerPaintLeavesItAndPaintMarginRepaintsIt) {
    Cached cached(10, 10);
    gfx::RecordingCanvas canvas;
    cached.paintAt(canvas, 1, {0, 0});
    gfx::Paint half;
    half.setAlpha(128);
    cached.component->setLayerPaint(half);
    cached.paintAt(canvas, 1, {0, 0});
    EXPECT_EQ(cached.drawn.count, 1);
    cached.component->repaint();
    cached.paintAt(canvas, 1, {0, 0});
    EXPECT_EQ(cached.drawn.count, 2);
    cached.component->setPaintMargin(2);
    cached.paintAt(canvas, 1, {0, 0});
    EXPECT_EQ(cached.drawn.count, 3);
    // 10 points, a margin of 2 on either side and the one extra pixel make 15.
    EXPECT_EQ(cached.component->layerSurface()->size(), (gfx::ISize{15, 15}));
}

// The pixels of a component painted at p on a 60 x 40 surface at scale s.
std::vector<std::uint32_t> pixelsOf(Cached& c, float s, Point p) {
    auto target = gfx::RasterSurface::make({60, 40});
    c.paintAt(target->canvas(), s, p);
    // The pixels are read as one run of 60 * 40 values, which relies on rows without padding, and
    // are copied before the surface goes away.
    const std::uint32_t* pixels = target->pixels();
    return {pixels, pixels + 60 * 40};
}

// Paints twin components, one through a layer and one straight to the target. Components too large
// for a layer must fall back to direct painting and still look right.
TEST(ComponentLayer, GivesTheSamePixelsAsPaintingDirectly) {
    struct Case {
        float w, h, scale;
        Point at;
        bool layered;
    };
    // At scale 2 a width of 20000 would need over 40000 pixels across. 9000 x 2000 pixels of 4
    // bytes come to 72,000,000 bytes, above the 67,108,864 of 64 MiB.
    const Case cases[] = {
        {12.3f, 7.7f, 1, {3.3f, 2.6f}, true},
        {12.3f, 7.7f, 1.5f, {5.1f, 1.7f}, true},
        {20000, 8, 2, {1.25f, 3.5f}, false},    // wider than a surface can be
        {9000, 2000, 1, {1.5f, 2.25f}, false},  // over 64 MiB
    };
    for (const Case& c : cases) {
        Cached cached(c.w, c.h);
        cached.component->setCornerRadius(2.5f);
        cached.component->borderColor = 0xFFFFFF00;
        cached.component->shadowSize = 2;
        Cached direct(c.w, c.h);
        direct.component->setCached(false);
        direct.component->setCornerRadius(2.5f);
        direct.component->borderColor = 0xFFFFFF00;
        direct.component->shadowSize = 2;
        const auto a = pixelsOf(cached, c.scale, c.at);
        const auto b = pixelsOf(direct, c.scale, c.at);
        int worst = 0, differing = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            // Compares the four 8-bit channels one by one; a difference of the packed values would
            // let a tiny change in a high channel look huge.
            for (int shift = 0; shift < 32; shift += 8) {
                worst = std::max(worst, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
            }
            differing += a[i] != b[i];
        }
        // Cairo places edges in fixed point relative to each surface: a channel may round apart by one.
        EXPECT_LE(worst, 1) << c.w;
        EXPECT_LE(differing, 4) << c.w;
        // Two blank surfaces would match perfectly, so this makes sure that something was painted
        // at all.
        EXPECT_GT(std::count_if(a.begin(), a.end(), [](std::uint32_t p) { return p != 0; }), 100) << c.w;
        EXPECT_EQ(cached.component->layerSurface() != nullptr, c.layered) << c.w;
    }
}

TEST(ComponentLayer, AGrownPaintAfterARepaintIsDrawnWhole) {
    // Only the painted part of a layer is copied out; that part follows every new paint of the layer.
    Cached cached(30, 20);
    cached.component->backgroundColor = 0;
    float markWidth = 4;
    const auto token = boost::make_shared<const int>(0);
    // The width is captured by reference and read at paint time, so a test step can change the
    // content without touching the component. The layer then stays stale until repaint() is
    // called.
    cached.component->drawn.connect(token, [&markWidth](UIComponent&, gfx::Canvas& canvas) {
        canvas.drawRect(Rect::makeXYWH(2, 2, markWidth, 4), gfx::Paint(0xFFFF0000));
    });
    // The mark has whole coordinates at scale 1, so its edges are not blended and counting exact
    // red pixels gives its area.
    auto painted = [&cached] {
        auto target = gfx::RasterSurface::make({40, 30});
        cached.paintAt(target->canvas(), 1, {0, 0});
        int count = 0;
        for (int i = 0; i < 40 * 30; ++i) {
            count += target->pixels()[i] == 0xFFFF0000u;
        }
        return count;
    };
    EXPECT_EQ(painted(), 4 * 4);
    // The width goes 20, 4, 20, so the painted part grows, shrinks and grows again. If the copied
    // part stayed at the old mark, the 20-wide one would show only 16 of its 80 pixels.
    for (int round = 0; round < 3; ++round) {
        markWidth = markWidth == 4 ? 20 : 4;
        cached.component->repaint();
        EXPECT_EQ(painted(), int(markWidth) * 4) << round;
    }
    // An empty mark must leave nothing behind: the old pixels in the layer have to be cleared
    // before the new paint.
    markWidth = 0;
    cached.component->repaint();
    EXPECT_EQ(painted(), 0);
}

class ComponentTextTest : public ::testing::Test {
  protected:
    // The font set is switched first and the fonts held by Fonts are dropped afterwards, so that
    // no face from an earlier test is carried into this one. TearDown drops the test faces before
    // system fonts return.
    void SetUp() override {
        test::useTestFontSet();
        Fonts::freeAll();
    }
    void TearDown() override {
        Fonts::freeAll();
        gfx::FontManager::instance().useSystemFonts();
    }
    test::TestResources resources_;
};

TEST_F(ComponentTextTest, FontFollowsTheTextStylesHeldHere) {
    struct Case {
        std::optional<float> size;
        std::optional<std::int32_t> weight;
        bool italic;
        float fontSize;
        int faceWeight;
    };
    // Without styles the font is size 10 at weight 400. The weight styles 0, 1 and 2 map to 300,
    // 400 and 700, and a value outside them, such as 7, falls back to 400.
    const Case cases[] = {
        {{}, {}, false, 10, 400}, {14, 0, false, 14, 300}, {14, 1, false, 14, 400},
        {9, 2, true, 9, 700},     {9, 7, false, 9, 400},
    };
    for (const Case& c : cases) {
        auto component = make();
        component->setStyle<styles::TextTypeFace>(L"Sans");
        if (c.size) {
            component->setStyle<styles::TextSize>(*c.size);
        }
        if (c.weight) {
            component->setStyle<styles::TextWeight>(*c.weight);
        }
        component->setStyle<styles::TextItalic>(c.italic);
        const gfx::Font font = component->font();
        EXPECT_EQ(font.size(), c.fontSize);
        EXPECT_TRUE(font.isSubpixel());
        const gfx::FontStyle style{c.faceWeight, 5,
                                   c.italic ? gfx::FontStyle::Slant::Italic : gfx::FontStyle::Slant::Upright};
        // The comparison counts on Fonts::typeface giving the same face for the same family and
        // style.
        EXPECT_EQ(font.typeface(), Fonts::typeface(L"Sans", style)) << c.faceWeight;
    }
}

TEST_F(ComponentTextTest, FontAndTextPaintAreRebuiltAfterATextStyleChange) {
    auto ui = makeUI();
    auto component = make();
    ui->root()->addChild(component);
    // Reading the paint and the font before the change matters: values built here would show up
    // again below if the style change did not discard them.
    EXPECT_EQ(component->textPaint().color(), 0xFFFFFFFFu);
    EXPECT_TRUE(component->textPaint().isAntiAlias());
    EXPECT_EQ(component->font().size(), 10);
    component->setStyle<styles::TextSize>(20);
    component->setStyle<styles::TextColor>(0xFF112233);
    ui->processPendingUpdates();
    EXPECT_EQ(component->font().size(), 20);
    EXPECT_EQ(component->textPaint().color(), 0xFF112233u);
}

TEST_F(ComponentTextTest, MeasuresAtTheDeviceSizeInPoints) {
    auto ui = makeUI();
    auto component = make();
    ui->root()->addChild(component);
    const gfx::Font roboto(Fonts::typeface(L"Sans", {}), 11);
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        ui->setScale(scale);
        gfx::Rect bounds;
        const float width = component->measureText(roboto, L"Quillmarsh", &bounds);
        // The expected value comes from measuring at the device size and dividing back: at scale
        // 1.5 the font is measured at 16.5 and the result divided by 1.5. Glyph widths need not
        // grow evenly with size, so measuring at 11 could differ.
        gfx::Font device = roboto;
        device.setSize(11 * scale);
        gfx::Rect deviceBounds;
        EXPECT_FLOAT_EQ(width, device.measureText(U"Quillmarsh", &deviceBounds) / scale);
        EXPECT_FLOAT_EQ(bounds.right, deviceBounds.right / scale);
        EXPECT_FLOAT_EQ(bounds.top, deviceBounds.top / scale);
    }
    // Without a text size in its styles the component's font measures at 10.
    ui->setScale(1);
    component->setStyle<styles::TextTypeFace>(L"Sans");
    ui->processPendingUpdates();
    EXPECT_FLOAT_EQ(component->measureText(component->font(), L"Quillmarsh"),
                    gfx::Font(Fonts::typeface(L"Sans", {}), 10).measureText(U"Quillmarsh"));
    // The fixed face: exact, whatever the scale.
    const gfx::Font fixed(std::make_shared<gfx::FixedTypeface>(), 10);
    const std::wstring text = L"abcd";
    // Only the first 3 of the 4 characters are counted. At size 10 each is 5 wide, which gives 15;
    // the whole text would give 20.
    EXPECT_FLOAT_EQ(component->measureText(fixed, text.data(), 3), 15);
}

// A text longer than the stack's share is measured in pieces: the width and the ink must be the
// whole text's, the ink starting in the first piece and ending in the last.
TEST_F(ComponentTextTest, MeasuresALongTextAsAWhole) {
    auto ui = makeUI();
    auto component = make();
    ui->root()->addChild(component);
    const gfx::Font roboto(Fonts::typeface(L"Sans", {}), 11);
    std::wstring text = L"   ";
    // Each round adds 11 characters to the 3 blanks, so 27 rounds reach exactly 300, and the
    // ending makes 302.
    while (text.size() < 300) {
        text += L"Quillmarsh ";
    }
    text += L"Wj";
    // Copies one character to one code point, which is correct here because the text is plain
    // ASCII.
    const std::u32string wide(text.begin(), text.end());
    for (const float scale : {1.0f, 1.5f}) {
        ui->setScale(scale);
        gfx::Rect bounds;
        const float width = component->measureText(roboto, text, &bounds);
        gfx::Font device = roboto;
        device.setSize(11 * scale);
        gfx::Rect deviceBounds;
        EXPECT_FLOAT_EQ(width, device.measureText(wide, &deviceBounds) / scale) << scale;
        EXPECT_FLOAT_EQ(bounds.left, deviceBounds.left / scale) << scale;
        EXPECT_FLOAT_EQ(bounds.right, deviceBounds.right / scale) << scale;
        EXPECT_FLOAT_EQ(bounds.top, deviceBounds.top / scale) << scale;
        EXPECT_FLOAT_EQ(bounds.bottom, deviceBounds.bottom / scale) << scale;
        // Joining the pieces' bounds must not pull in the origin: a left edge of 0 would mean that
        // the blanks were counted as ink.
        EXPECT_GT(bounds.left, 0) << "the leading blanks hold no ink";
    }
}

}  // namespace
}  // namespace qm
