/*
 * Builds a vertical list of five rows from small factories. iconRow() makes the first three, one
 * for each scale, bitmapRow() shows the bitmap modes and containerRow() sets a list beside a grid.
 * Sizes and colours are fixed here, while the icons and the red bitmap are looked up as the page
 * is built, so the resources folder has to be set first. The nine-patch frame is drawn in memory
 * and needs no file.
 */
#include "tools/widget_gallery/pictures_page.h"

#include <cstdint>
#include <vector>

#include <boost/make_shared.hpp>

#include "ui/core/images.h"
#include "ui/widgets/grid_container.h"
#include "ui/widgets/h_list_container.h"
#include "ui/widgets/static_bitmap.h"
#include "ui/widgets/v_list_container.h"
#include "ui/widgets/vector_drawing.h"

namespace qm::gallery {
namespace {

constexpr const wchar_t* kIcons[] = {
    L"folder", L"done", L"up_arrow", L"warning", L"cog", L"checkbox_checked", L"checkbox_unchecked"};

UIComponent::Ptr box(float w, float h, gfx::Color color) {
    auto c = boost::make_shared<UIComponent>();
    c->setFixedSize(w, h);
    c->backgroundColor = color;
    return c;
}

UIComponent::Ptr iconRow(float scale, gfx::Color override) {
    auto row = boost::make_shared<HListContainer>();
    row->setSpacing(8);
    for (const bool recoloured : {false, true}) {
        for (const wchar_t* icon : kIcons) {
            auto drawing = boost::make_shared<VectorDrawing>();
            drawing->loadResource(std::wstring(L"icons/") + icon + L".vec");
            drawing->setProperty(drawing->scale, scale);
            if (recoloured) {
                drawing->setProperty(drawing->overrideColor, override);
                drawing->setProperty(drawing->useOverrideColor, true);
            }
            drawing->setVerticalAlignment(UIComponent::kAlignCenter);
            row->addChild(drawing);
        }
        if (!recoloured) {
            row->addChild(box(2, 24 * scale, 0xFF505050));
        }
    }
    return row;
}

// A 12 x 12 frame: dark corners, lighter edges and a pale centre, for the nine-patch.
std::shared_ptr<const gfx::Image> frameImage() {
    constexpr int kSide = 12;
    std::vector<std::uint32_t> pixels(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // The outer bands are 4 pixels wide. At x = 5, y = 2 only edgeY holds, which gives the
            // lighter edge colour.
            const bool edgeX = x < 4 || x >= 8;
            const bool edgeY = y < 4 || y >= 8;
            pixels[std::size_t(y * kSide + x)] =
                edgeX && edgeY ? 0xFF1F4E79 : (edgeX || edgeY ? 0xFF4F8FCF : 0xFFDDEEFF);
        }
    }
    return gfx::Image::makeFromPixels(kSide, kSide, pixels.data(), kSide * 4);
}

// A negative w leaves the size unset, and h is then ignored; otherwise both are fixed.
UIComponent::Ptr bitmap(std::shared_ptr<const gfx::Image> image, std::int32_t mode, float w, float h) {
    auto b = boost::make_shared<StaticBitmap>();
    b->setProperty(b->image, std::move(image));
    b->setProperty(b->mode, mode);
    if (w >= 0) {
        b->setFixedSize(w, h);
    }
    b->backgroundColor = 0xFF3A3A3A;
    b->setVerticalAlignment(UIComponent::kAlignCenter);
    return b;
}

UIComponent::Ptr bitmapRow() {
    auto row = boost::make_shared<HListContainer>();
    row->setSpacing(12);
    const auto red = Images::get(L"red.png");
    row->addChild(bitmap(red, StaticBitmap::kNaturalSize, -1, -1));
    row->addChild(bitmap(red, StaticBitmap::kStretch, 120, 24));
    row->addChild(bitmap(red, StaticBitmap::kAspectFit, 60, 60));
    auto nine = boost::make_shared<StaticBitmap>();
    nine->setProperty(nine->image, frameImage());
    nine->setProperty(nine->mode, StaticBitmap::kNinePatch);
    // The centre spans 4 to 8 on both axes, matching the bands frameImage() draws. Change the two
    // together, or the picture would be cut in the wrong place.
    nine->setProperty(nine->centerRect, gfx::IRect::makeLTRB(4, 4, 8, 8));
    nine->setFixedSize(140, 56);
    nine->setVerticalAlignment(UIComponent::kAlignCenter);
    row->addChild(nine);
    return row;
}

constexpr gfx::Color kBoxColors[] = {0xFFE06C5A, 0xFFE0B45A, 0xFF8FCF5A, 0xFF5AC8CF, 0xFF5A7ACF, 0xFFB45ACF};

UIComponent::Ptr containerRow() {
    auto row = boost::make_shared<HListContainer>();
    row->setSpacing(24);

    // A list of fixed boxes and one that fills the list's fixed width.
    auto list = boost::make_shared<HListContainer>();
    list->setSpacing(4);
    list->setPadding(4);
    list->setFixedWidth(220);
    list->backgroundColor = 0xFF2A2A2A;
    for (int i = 0; i < 4; ++i) {
        list->addChild(box(20 + 6 * float(i), 20 + 8 * float(i), kBoxColors[i]));
    }
    // The four boxes take 20 + 26 + 32 + 38 = 116 of the width, and the filler what is left after
    // spacing and padding. box() fixes a width, which has to be cleared before the fill can work.
    auto filler = box(-1, 16, kBoxColors[5]);
    filler->clearFixedWidth();
    filler->setHorizontalAlignment(UIComponent::kAlignFill);
    list->addChild(filler);
    row->addChild(list);

    // A grid of three columns, filled row by row, with boxes of differing sizes.
    auto grid = boost::make_shared<GridContainer>(GridContainer::kRowByRow);
    grid->setColumns(3);
    grid->setSpacingX(4);
    grid->setSpacingY(4);
    grid->setPadding(4);
    grid->backgroundColor = 0xFF2A2A2A;
    for (int i = 0; i < 8; ++i) {
        // Widths repeat every three boxes, so each column has one width: 16, 26 or 36. Heights
        // repeat every four, so rows mix them: the first holds 14, 20 and 26. Eight boxes leave
        // the last cell empty.
        grid->addChild(box(16 + 10 * float(i % 3), 14 + 6 * float(i % 4), kBoxColors[i % 6]));
    }
    row->addChild(grid);
    return row;
}

}  // namespace

UIComponent::Ptr makePicturesPage() {
    auto page = boost::make_shared<VListContainer>();
    page->setSpacing(14);
    page->setPadding(12);
    page->backgroundColor = 0xFF262626;
    page->addChild(iconRow(1, 0xFF40C0FF));
    page->addChild(iconRow(1.75f, 0xFFFFB040));
    page->addChild(iconRow(2.5f, 0xFFFF6060));
    page->addChild(bitmapRow());
    page->addChild(containerRow());
    return page;
}

}  // namespace qm::gallery
