// The painting demonstration: a sample screen with panels, shadows, borders, the four Roboto faces,
// synthetic bold, a cached component and a disabled panel, rendered at scale 2 to paint-sample.png
// in the build folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_fonts.h"
#include "tests/ui/core/component_fixture.h"
#include "ui/core/color_theme.h"
#include "ui/core/fonts.h"
#include "ui/core/style_tags.h"
#include "ui/gfx/canvas.h"
#include "ui/gfx/font_manager.h"
#include "ui/gfx/raster_surface.h"

namespace qm {
namespace {

using testing::make;
using testing::makeUI;

// One line of text on its base line, in the component's font and text paint.
class TextLine : public UIComponent {
  public:
    TextLine(std::u32string text, bool bold, float inset = 6)
        : text_(std::move(text)), bold_(bold), inset_(inset) {}

    void draw(gfx::Canvas& canvas) override {
        gfx::Font f = font();
        f.setEmbolden(bold_);
        canvas.drawSimpleText(text_, inset_, size().height - 6, f, textPaint());
    }

  private:
    std::u32string text_;
    bool bold_;
    float inset_;
};

UIComponent::Ptr panel(float x, float y, float w, float h, gfx::Color background) {
    auto c = make();
    c->anchorTopLeft(x, y);
    c->setFixedSize(w, h);
    c->backgroundColor = background;
    return c;
}

boost::shared_ptr<TextLine> line(const std::u32string& text, float y, std::int32_t weight, bool italic,
                                 bool bold, gfx::Color color) {
    auto t = make<TextLine>(text, bold);
    t->anchorTopLeft(8, y);
    t->setFixedSize(220, 24);
    t->setStyle<styles::TextTypeFace>(L"Sans");
    t->setStyle<styles::TextSize>(15);
    t->setStyle<styles::TextWeight>(weight);
    t->setStyle<styles::TextItalic>(italic);
    t->setStyle<styles::TextColor>(color);
    return t;
}

// Three swatches of theme colours in a row.
void addSwatches(UIComponent& parent, float y) {
    const ThemeColors& theme = themeColors();
    float x = 12;
    for (const gfx::Color color : {theme.alert, theme.active, theme.solo}) {
        auto swatch = panel(x, y, 40, 24, color);
        swatch->setCornerRadius(4);
        parent.addChild(swatch);
        x += 48;
    }
}

TEST(PaintSample, RendersTheSampleScreen) {
    test::useTestFontSet();
    test::TestResources resources;
    Fonts::freeAll();
    applyColorTheme(ThemeColors());
    const ThemeColors& theme = themeColors();

    auto ui = makeUI();
    ui->setBackingScale(2);
    ui->root()->setFixedSize(480, 300);
    ui->root()->backgroundColor = theme.window_background;

    // Rounded panel with shadow and border, holding the faces.
    auto faces = panel(16, 16, 240, 170, theme.panel_background);
    faces->setCornerRadius(8);
    faces->shadowSize = 4;
    faces->borderColor = theme.group_foreground;
    faces->addChild(line(U"Roboto Regular 400", 8, 1, false, false, theme.text));
    faces->addChild(line(U"Roboto Italic", 34, 1, true, false, theme.text));
    faces->addChild(line(U"Roboto Bold 700", 60, 2, false, false, theme.selection_foreground));
    faces->addChild(line(U"Roboto Bold Italic", 86, 2, true, false, theme.selection_foreground));
    faces->addChild(line(U"Synthetic bold on Regular", 112, 1, false, true, theme.active));
    faces->addChild(line(U"Light 300 uses Regular", 138, 0, false, false, theme.unimportant_text));
    ui->root()->addChild(faces);

    // Square opaque panel: the shadow shows beside it only; dashed border.
    auto square = panel(280, 16, 80, 80, theme.group_background);
    square->shadowSize = 6;
    square->borderColor = theme.side;
    square->borderWidth = 2;
    square->borderPathEffect = gfx::DashEffect::make({6, 3}, 0);
    ui->root()->addChild(square);

    // Almost opaque panel: the whole shadow rectangle shows through.
    auto translucent = panel(380, 16, 80, 80, 0xFE000000 | (theme.mid & 0xFFFFFF));
    translucent->setPaintMargin(0);
    translucent->shadowSize = 6;
    ui->root()->addChild(translucent);

    // A cached component: its layer is painted once at scale 2 and composited on whole pixels.
    auto cached = make<TextLine>(U"Cached layer, scale 2", false, 16);
    cached->anchorTopLeft(280.25f, 120.5f);
    cached->setFixedSize(180, 30);
    cached->backgroundColor = theme.selection_background;
    cached->setCornerRadius(15);
    cached->borderColor = theme.selection_foreground;
    cached->setStyle<styles::TextTypeFace>(L"Sans");
    cached->setStyle<styles::TextSize>(14);
    cached->setStyle<styles::TextColor>(theme.selection_foreground);
    cached->setCached(true);
    ui->root()->addChild(cached);

    // The same swatches enabled and through the disabled colour matrix.
    auto enabled = panel(16, 206, 170, 76, theme.control_background);
    enabled->setCornerRadius(6);
    enabled->addChild(line(U"Enabled", 0, 1, false, false, theme.text));
    addSwatches(*enabled, 40);
    ui->root()->addChild(enabled);
    auto disabled = panel(200, 206, 170, 76, theme.control_background);
    disabled->setCornerRadius(6);
    disabled->addChild(line(U"Disabled", 0, 1, false, false, theme.text));
    addSwatches(*disabled, 40);
    gfx::Paint filter;
    filter.setColorFilter(disabledColorMatrix());
    disabled->setLayerPaint(filter);
    ui->root()->addChild(disabled);

    ui->processPendingUpdates();
    const gfx::ISize pixels = ui->pixelSize();
    ASSERT_EQ(pixels, (gfx::ISize{960, 600}));
    auto surface = gfx::RasterSurface::make(pixels);
    ui->render(surface->canvas(), gfx::Region(gfx::IRect::makeWH(pixels.width, pixels.height)));
    ASSERT_TRUE(surface->makeImageSnapshot()->writePng("paint-sample.png"));

    // The cached layer: 180 x 30 points at scale 2 with its one extra pixel.
    ASSERT_NE(cached->layerSurface(), nullptr);
    EXPECT_EQ(cached->layerSurface()->size(), (gfx::ISize{361, 61}));
    // The first swatch, enabled and disabled: the filter takes its colour away.
    const gfx::Color red = gfx::unpremultiply(surface->pixelAt((16 + 12 + 20) * 2, (206 + 40 + 12) * 2));
    const gfx::Color grey = gfx::unpremultiply(surface->pixelAt((200 + 12 + 20) * 2, (206 + 40 + 12) * 2));
    EXPECT_EQ(red, theme.alert);
    EXPECT_NE(grey, theme.alert);
    EXPECT_LE(std::abs(int(gfx::redOf(grey)) - int(gfx::blueOf(grey))), 8);
    // Beside the opaque square, its shadow darkens the background; inside, its own colour.
    EXPECT_NE(surface->pixelAt((360 + 3) * 2, (60) * 2), surface->pixelAt(470 * 2, 290 * 2));
    EXPECT_EQ(gfx::unpremultiply(surface->pixelAt(320 * 2, 56 * 2)), theme.group_background);
    // Rendering again gives the same picture (the cached layer is reused).
    auto again = gfx::RasterSurface::make(pixels);
    ui->render(again->canvas(), gfx::Region(gfx::IRect::makeWH(pixels.width, pixels.height)));
    EXPECT_EQ(0,
              std::memcmp(again->pixels(), surface->pixels(), std::size_t(pixels.width) * pixels.height * 4));

    Fonts::freeAll();
    gfx::FontManager::instance().useSystemFonts();
}

}  // namespace
}  // namespace qm
