/*
 * Renders small component trees into raster surfaces or a call recorder and compares pixels,
 * recorded calls and draw counts. The first tests cover the region to repaint, clearing, scaling,
 * exceptions, visibility and layers. The middle group uses FilteredGroup, whose filtered subtree
 * is kept as a picture between frames; each result is compared with unkept(), which draws the same
 * tree with no kept picture. Since unkept() throws the picture away, it has to run after the
 * renders under test. The last test covers decorations and clipping.
 */
#include "ui/core/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/ui/core/component_fixture.h"
#include "ui/core/decoration.h"
#include "ui/gfx/cairo_canvas.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/recording_canvas.h"

namespace qm {
namespace {

using gfx::DrawCall;
using gfx::IRect;
using gfx::Region;
using Op = DrawCall::Op;
using testing::Counter;
using testing::make;
using testing::makeUI;

// Sets position and size directly, with no anchors. Tests that use it add the box after makeScreen
// has run the update pass and render without another one; FilteredGroup::placed adds the anchors
// that a later pass needs.
UIComponent::Ptr box(float x, float y, float w, float h, gfx::Color background) {
    auto c = make();
    c->setPosition(x, y);
    c->setSize(w, h);
    c->backgroundColor = background;
    return c;
}

// A UI of 40 x 30 points after its first update pass.
boost::shared_ptr<UI> makeScreen(float scale = 1) {
    // The scale is set before the update pass, so the first render already uses it. The root stays
    // 40 x 30 points and the surface has to grow with the scale: at 1.5 a test needs 60 x 45
    // pixels.
    auto ui = makeUI();
    ui->root()->setFixedSize(40, 30);
    ui->setScale(scale);
    ui->processPendingUpdates();
    return ui;
}

// Returns a copy, so a snapshot taken before a second render keeps the old pixels for comparison.
std::vector<std::uint32_t> pixels(gfx::RasterSurface& s) {
    const std::uint32_t* p = s.pixels();
    return {p, p + std::size_t(s.size().width) * s.size().height};
}

TEST(UIRender, AnEmptyRegionLeavesTheCanvasAlone) {
    auto ui = makeScreen();
    ui->root()->addChild(box(0, 0, 10, 10, 0xFFFF0000));
    gfx::RecordingCanvas canvas;
    ui->render(canvas, Region());
    // Not even a clear or a save may be recorded. A save count of 1 is the canvas's untouched
    // starting state.
    EXPECT_TRUE(canvas.calls().empty());
    EXPECT_EQ(canvas.saveCount(), 1);
}

TEST(UIRender, ClearsAndDrawsOnlyInsideTheRegion) {
    auto ui = makeScreen();
    auto left = box(2, 2, 10, 10, 0xFFFF0000);
    auto right = box(25, 2, 10, 10, 0xFF00FF00);
    ui->root()->addChild(left);
    ui->root()->addChild(right);
    auto surface = gfx::RasterSurface::make({40, 30});
    ui->render(surface->canvas(), Region(IRect::makeWH(40, 30)));
    const auto before = pixels(*surface);
    EXPECT_EQ(surface->pixelAt(5, 5), 0xFFFF0000u);

    // Both boxes change colour, but the region ends at x = 20 and the right box starts at x = 25.
    // Its old green must therefore survive, which the loop checks for each pixel from column 20
    // on.
    left->backgroundColor = 0xFF0000FF;
    right->backgroundColor = 0xFF0000FF;
    Counter rightDrawn;
    rightDrawn.watch(right->drawn);
    ui->render(surface->canvas(), Region(IRect::makeLTRB(0, 0, 20, 30)));
    const auto after = pixels(*surface);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const std::size_t i = std::size_t(y) * 40 + x;
            if (x >= 20) {
                ASSERT_EQ(after[i], before[i]) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(surface->pixelAt(5, 5), 0xFF0000FFu);
    // The right box misses the region: not even visited.
    EXPECT_EQ(rightDrawn.count, 0);
    EXPECT_EQ(surface->canvas().saveCount(), 1);
}

TEST(UIRender, WhatTheRootsBackgroundDoesNotCoverWholeIsClearedFirst) {
    // Old pixels show nowhere: under an opaque root they are painted over, and where the root covers
    // a pixel only in part (a fractional scale) or lets it through, they are cleared first.
    struct Case {
        float scale;
        gfx::Color background;
    };
    // At 1.25 the root is 50 x 37.5 pixels, so the surface has 38 rows and the root covers only
    // half of the last one. The third background has alpha 0x80 and would let old pixels through
    // everywhere.
    for (const Case c : {Case{1, 0xFF0000FF}, Case{1.25f, 0xFF0000FF}, Case{1, 0x800000FF}}) {
        auto ui = makeScreen(c.scale);
        ui->root()->backgroundColor = c.background;
        const gfx::ISize size{int(std::ceil(40 * c.scale)), int(std::ceil(30 * c.scale))};
        auto surface = gfx::RasterSurface::make(size);
        // Green stands for the old frame. None of the backgrounds contains green, so any green
        // bits left after the render come from pixels that were not cleared.
        surface->canvas().clear(0xFF00FF00);
        ui->render(surface->canvas(), Region(IRect::makeWH(size.width, size.height)));
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                ASSERT_EQ(surface->pixelAt(x, y) & 0x0000FF00u, 0u) << c.scale << ": " << x << "," << y;
            }
        }
        // Surface pixels are premultiplied: 0x800000FF is stored as 0x80000080.
        EXPECT_EQ(surface->pixelAt(0, 0), gfx::premultiply(c.background)) << c.scale;
    }
}

TEST(UIRender, ADrawThatThrowsLeavesNoClipOrMatrixBehindForTheNextFrame) {
    // Runs once with the inner box drawn straight to the surface and once through its cached
    // layer, because the failure then unwinds through a different canvas.
    for (const bool cached : {false, true}) {
        auto ui = makeScreen();
        auto frame = box(10, 5, 20, 20, 0xFF0000FF);
        frame->setClipContent(true);
        auto inner = box(4, 4, 8, 8, 0xFF00FF00);
        inner->setCached(cached);
        // The margin moves the layer's drawing, so a layer canvas left as the failure left it shows.
        inner->setPaintMargin(2);
        bool failing = true;
        const auto token = boost::make_shared<const int>(0);
        inner->drawn.connect(token, [&](UIComponent&, gfx::Canvas&) {
            if (failing) {
                throw std::runtime_error("draw failed");
            }
        });
        frame->addChild(inner);
        ui->root()->addChild(frame);
        auto surface = gfx::RasterSurface::make({40, 30});
        const Region all(IRect::makeWH(40, 30));

        EXPECT_THROW(ui->render(surface->canvas(), all), std::runtime_error) << cached;
        // The exception passes through the frame's clip and the nested translations, so each save
        // made on the way down must be undone while it unwinds.
        EXPECT_EQ(surface->canvas().saveCount(), 1) << cached;
        EXPECT_TRUE(surface->canvas().totalMatrix().isIdentity()) << cached;

        failing = false;
        ui->render(surface->canvas(), all);
        // The frame covers (10, 5) to (30, 25) and the inner box (14, 9) to (22, 17). The points
        // lie outside the frame, at the first pixels of the frame and inner box, on the inner
        // box's last pixel and just past it, so a leftover offset or clip would show.
        EXPECT_EQ(surface->pixelAt(2, 2), 0x00000000u) << cached;
        EXPECT_EQ(surface->pixelAt(11, 6), 0xFF0000FFu) << cached;
        EXPECT_EQ(surface->pixelAt(14, 9), 0xFF00FF00u) << cached;
        EXPECT_EQ(surface->pixelAt(21, 16), 0xFF00FF00u) << cached;
        EXPECT_EQ(surface->pixelAt(23, 18), 0xFF0000FFu) << cached;
    }
}

TEST(UIRender, AHiddenComponentsVisibleChildrenAreNotVisited) {
    auto ui = makeScreen();
    auto parent = box(0, 0, 20, 20, 0xFFFF0000);
    auto child = box(2, 2, 5, 5, 0xFF00FF00);
    parent->addChild(child);
    ui->root()->addChild(parent);
    Counter parentDrawn, childDrawn;
    parentDrawn.watch(parent->drawn);
    childDrawn.watch(child->drawn);
    // The child's own visibility flag is left alone, so only skipping the whole subtree at the
    // parent can keep its count at zero.
    parent->setVisible(false);
    gfx::RecordingCanvas canvas;
    ui->render(canvas, Region(IRect::makeWH(40, 30)));
    EXPECT_EQ(parentDrawn.count, 0);
    EXPECT_EQ(childDrawn.count, 0);
    parent->setVisible(true);
    ui->render(canvas, Region(IRect::makeWH(40, 30)));
    EXPECT_EQ(parentDrawn.count, 1);
    EXPECT_EQ(childDrawn.count, 1);
}

TEST(UIRender, AComponentInAPartialUnitOfTheRegionIsDrawn) {
    // At scale 1.5 the device pixels (0, 0) to (2, 2) reach into unit 1 without covering its centre.
    auto ui = makeScreen(1.5f);
    // The box covers device pixels 1.5 to 3 in both directions, so pixel (1, 1) is only a quarter
    // covered. The test compares it with its own earlier value instead of pure red.
    auto corner = box(1, 1, 1, 1, 0xFFFF0000);
    ui->root()->addChild(corner);
    auto surface = gfx::RasterSurface::make({60, 45});
    ui->render(surface->canvas(), Region(IRect::makeWH(60, 45)));
    const std::uint32_t painted = surface->pixelAt(1, 1);
    ASSERT_NE(painted, 0u);
    Counter drawn;
    drawn.watch(corner->drawn);
    // Two device pixels are 1.33 units, which reach a third of the way into the box's unit.
    // Rounding the region down to whole units would skip the box after its pixels had been
    // cleared.
    ui->render(surface->canvas(), Region(IRect::makeLTRB(0, 0, 2, 2)));
    EXPECT_EQ(drawn.count, 1);
    // Cleared and drawn again: no transparent hole.
    EXPECT_EQ(surface->pixelAt(1, 1), painted);
}

TEST(UIRender, ScalesTheTreeToDevicePixels) {
    auto ui = makeScreen(2);
    ui->root()->addChild(box(3, 4, 5, 6, 0xFFFF0000));
    auto surface = gfx::RasterSurface::make({80, 60});
    ui->render(surface->canvas(), Region(IRect::makeWH(80, 60)));
    int red = 0;
    IRect ink;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            if (surface->pixelAt(x, y) == 0xFFFF0000u) {
                ++red;
                ink.join(IRect::makeXYWH(x, y, 1, 1));
            }
        }
    }
    // Position and size both double: (3, 4) with size 5 x 6 becomes (6, 8) to (16, 20). The red
    // count equals the area of these bounds, so there are no gaps and no blended edges inside
    // them.
    EXPECT_EQ(ink, IRect::makeLTRB(6, 8, 16, 20));
    EXPECT_EQ(red, 10 * 12);
}

TEST(UIRender, TheLayerPaintWrapsTheSubtree) {
    auto ui = makeScreen();
    auto faded = box(5, 5, 20, 20, 0xFFFF0000);
    auto child = box(2, 2, 5, 5, 0xFF00FF00);
    faded->addChild(child);
    ui->root()->addChild(faded);
    gfx::Paint half;
    half.setAlpha(128);
    faded->setLayerPaint(half);
    gfx::RecordingCanvas canvas;
    ui->render(canvas, Region(IRect::makeWH(40, 30)));
    const auto& calls = canvas.calls();
    // Gives the index of the first matching call, or calls.size() when there is none. That is why
    // the layer index is checked against the size before it is used to read a call.
    auto at = [&calls](auto match) {
        return std::find_if(calls.begin(), calls.end(), match) - calls.begin();
    };
    const auto layer = at([](const DrawCall& c) { return c.op == Op::SaveLayer; });
    const auto own =
        at([](const DrawCall& c) { return c.op == Op::DrawRect && c.paint->color() == 0xFFFF0000u; });
    const auto inner =
        at([](const DrawCall& c) { return c.op == Op::DrawRect && c.paint->color() == 0xFF00FF00u; });
    ASSERT_LT(layer, std::ptrdiff_t(calls.size()));
    // The layer must carry the group's paint and span its whole subtree; the bounds passed to it
    // are those of the component together with its children.
    EXPECT_EQ(calls[layer].paint->alpha(), 128);
    EXPECT_EQ(calls[layer].rect, faded->subtreePaintBounds());
    EXPECT_LT(layer, own);
    EXPECT_LT(own, inner);
    // The layer closes after the child, before the root's restore.
    int depth = 0;
    // Starting at the layer, each save adds one and each restore takes one away, so the restore
    // that brings the depth back to 0 belongs to the layer itself. If none is found, closed stays
    // -1 and the final check fails.
    std::ptrdiff_t closed = -1;
    for (std::ptrdiff_t i = layer; i < std::ptrdiff_t(calls.size()); ++i) {
        if (calls[i].op == Op::Save || calls[i].op == Op::SaveLayer) {
            ++depth;
        } else if (calls[i].op == Op::Restore && --depth == 0) {
            closed = i;
            break;
        }
    }
    EXPECT_GT(closed, inner);
}

// A canvas on pixels that keeps no pictures: every layer is drawn from its subtree as it comes.
class UnkeptCanvas final : public gfx::CairoCanvas {
  public:
    using CairoCanvas::CairoCanvas;
    // A null surface leaves the renderer nowhere to keep a picture, so it has to draw the subtree
    // through a layer on this canvas.
    std::unique_ptr<gfx::Surface> makeSurface(gfx::ISize) override { return nullptr; }
};

// Red shows as green, green as blue, blue as red.
gfx::ColorMatrix rotatedChannels() {
    // Each row gives one output channel from red, green, blue, alpha and a constant. The second
    // row takes its value from red, so opaque red 0xFFFF0000 comes out as 0xFF00FF00.
    gfx::ColorMatrix m;
    m.values = {0, 0, 1, 0, 0,  //
                1, 0, 0, 0, 0,  //
                0, 1, 0, 0, 0,  //
                0, 0, 0, 1, 0};
    return m;
}

// A half-transparent group at a fractional position, drawn through a colour filter and at half
// opacity, with an opaque child.
struct FilteredGroup {
    // Members are initialised in this order before the constructor body links them into a tree. In
    // window points the child covers (7.5, 6.25) to (13.5, 12.25) and the far child (21.5, 16.25)
    // to (27.5, 22.25); the sampled pixels are chosen from these ranges.
    boost::shared_ptr<UI> ui = makeScreen();
    UIComponent::Ptr group = placed(5.5f, 4.25f, 24, 20, 0x80FFFF00);
    UIComponent::Ptr child = placed(2, 2, 6, 6, 0xFFFF0000);
    UIComponent::Ptr far = placed(16, 12, 6, 6, 0xFF00FF00);
    std::unique_ptr<gfx::RasterSurface> window = gfx::RasterSurface::make({40, 30});

    // Placed so that the update pass's layout keeps it there.
    static UIComponent::Ptr placed(float x, float y, float w, float h, gfx::Color background) {
        auto c = box(x, y, w, h, background);
        c->setFixedSize(w, h);
        c->anchorTopLeft(x, y);
        return c;
    }

    FilteredGroup() {
        ui->root()->backgroundColor = 0xFF204060;
        group->addChild(child);
        group->addChild(far);
        ui->root()->addChild(group);
        setFilter(rotatedChannels());
        // Settles layout after the tree is complete, so a test can render at once. A test that
        // changes size, position or children has to run the pass again before rendering.
        ui->processPendingUpdates();
    }

    void setFilter(const gfx::ColorMatrix& m) {
        gfx::Paint paint;
        paint.setColorFilter(m);
        paint.setAlpha(200);
        group->setLayerPaint(paint);
    }

    // The window keeps its pixels between calls. A render with a smaller region therefore returns
    // the new pixels inside it together with the previous frame outside it.
    std::vector<std::uint32_t> render(const Region& region = Region(IRect::makeWH(40, 30))) {
        ui->render(window->canvas(), region);
        return pixels(*window);
    }

    // The same tree drawn through a layer, without a kept picture; the next render makes one again.
    std::vector<std::uint32_t> unkept(int scale = 1) {
        // The paint is copied before it is cleared. Taking it off and putting it back discards the
        // kept picture without changing how the group looks, so this render cannot reuse an
        // earlier one.
        const gfx::Paint paint = group->layerPaint();
        group->clearLayerPaint();
        group->setLayerPaint(paint);
        std::vector<std::uint32_t> px(std::size_t(40 * 30 * scale * scale));
        {
            // The canvas draws straight into px, with rows of 40 * 4 * scale bytes. The inner
            // scope ends the canvas before the pixels are returned. The window is not touched.
            UnkeptCanvas canvas(px.data(), {40 * scale, 30 * scale}, std::size_t(40 * 4 * scale));
            ui->render(canvas, Region(IRect::makeWH(40 * scale, 30 * scale)));
        }
        return px;
    }
};

TEST(UIRender, AFilteredSubtreeIsCopiedFromItsKeptPictureWhileNothingChanges) {
    FilteredGroup f;
    const auto first = f.render();
    EXPECT_NE(f.window->pixelAt(9, 8), f.window->pixelAt(20, 8)) << "the child shows";
    gfx::RecordingCanvas again;
    // The second frame goes to a different canvas, yet the picture from the first is still used:
    // no layer is opened, the child's rectangle is not drawn, and the only image drawn is the
    // copy.
    f.ui->render(again, Region(IRect::makeWH(40, 30)));
    const auto& calls = again.calls();
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const DrawCall& c) {
        return c.op == Op::SaveLayer || (c.op == Op::DrawRect && c.paint->color() == 0xFFFF0000u);
    }));
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const DrawCall& c) { return c.op == Op::DrawImageRect; }),
              1);
    EXPECT_EQ(f.render(), first);
    // Comes last because unkept() discards the picture the lines above depend on.
    EXPECT_EQ(first, f.unkept());
}

TEST(UIRender, AFilteredSubtreesPictureIsMadeAgainAfterAnyChangeInIt) {
    gfx::ColorMatrix greyed;
    // The three colour rows are equal, so every colour turns into a shade of grey and the result
    // differs clearly from the rotated channels.
    greyed.values = {0.3f, 0.3f, 0.3f, 0, 0.1f,  //
                     0.3f, 0.3f, 0.3f, 0, 0.1f,  //
                     0.3f, 0.3f, 0.3f, 0, 0.1f,  //
                     0,    0,    0,    1, 0};
    // Each change runs on its own FilteredGroup, so no case profits from a picture that an earlier
    // one discarded. The moves cover both kinds of offset: 5.5 to 5.75 changes the position within
    // a pixel, while 5.5 to 8.5 keeps it.
    const struct {
        const char* name;
        std::function<void(FilteredGroup&)> change;
    } changes[] = {
        {"a child's colour",
         [](FilteredGroup& f) {
             f.child->backgroundColor = 0xFF0000FF;
             f.child->repaint();
         }},
        {"the filter", [&](FilteredGroup& f) { f.setFilter(greyed); }},
        {"a child grown", [](FilteredGroup& f) { f.child->setFixedSize(15, 12); }},
        {"a child added",
         [](FilteredGroup& f) { f.group->addChild(FilteredGroup::placed(12, 10, 5, 5, 0xFF00FF00)); }},
        {"a child removed", [](FilteredGroup& f) { f.group->removeChild(f.child); }},
        {"a grandchild's colour",
         [](FilteredGroup& f) {
             auto grandchild = FilteredGroup::placed(1, 1, 3, 3, 0xFFFFFFFF);
             f.child->addChild(grandchild);
             f.ui->processPendingUpdates();
             // Makes a picture that already contains the white grandchild. Without this render,
             // adding the grandchild would be enough to force a new picture and its colour change
             // would go untested.
             f.render();
             grandchild->backgroundColor = 0xFF00FF00;
             grandchild->repaint();
         }},
        {"a child's colour while the group is hidden",
         [](FilteredGroup& f) {
             // No frame is rendered while the group is hidden. The child's repaint must still
             // invalidate the picture, or the old colour would return with the group.
             f.group->setVisibility(UIComponent::kHidden);
             f.child->backgroundColor = 0xFF0000FF;
             f.child->repaint();
             f.group->setVisibility(UIComponent::kVisible);
         }},
        {"a move by part of a pixel", [](FilteredGroup& f) { f.group->anchorTopLeft(5.75f, 4.5f); }},
        {"a move by whole pixels", [](FilteredGroup& f) { f.group->anchorTopLeft(8.5f, 6.25f); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        FilteredGroup f;
        const auto before = f.render();
        c.change(f);
        f.ui->processPendingUpdates();
        // Must come before unkept(), which would discard a stale picture and hide the error.
        const auto repainted = f.render();
        const auto expected = f.unkept();
        // Guards the test itself: if the change made no visible difference, a stale picture would
        // pass the next check.
        EXPECT_NE(expected, before) << "the change shows";
        EXPECT_EQ(repainted, expected) << "a full repaint";
    }
}

TEST(UIRender, ARepaintOfTheDirtyRegionOverAFilteredSubtreeGivesTheFullPicture) {
    FilteredGroup f;
    f.render();
    f.child->backgroundColor = 0xFF0000FF;
    f.child->repaint();
    // What a window would be handed by the update pass.
    const Region dirty = f.ui->dirtyRegion();
    f.ui->processPendingUpdates();
    ASSERT_FALSE(dirty.isEmpty());
    EXPECT_FALSE(dirty.intersects(IRect::makeXYWH(22, 17, 5, 5))) << "the far child lies outside";
    const auto partial = f.render(dirty);
    // The picture made during the partial repaint holds the whole subtree.
    const auto full = f.render();
    const auto expected = f.unkept();
    EXPECT_EQ(partial, expected);
    EXPECT_EQ(full, expected);
}

TEST(UIRender, AFilteredSubtreeAtScaleTwoIsCopiedPixelForPixel) {
    FilteredGroup f;
    // The group now starts at (11, 8.5) in device pixels, so it is still off the pixel grid
    // vertically. The first render makes the picture and the second copies it.
    // FilteredGroup::render is not used because its default region covers only 40 x 30 pixels.
    f.ui->setScale(2);
    f.ui->processPendingUpdates();
    f.window = gfx::RasterSurface::make({80, 60});
    f.ui->render(f.window->canvas(), Region(IRect::makeWH(80, 60)));
    f.ui->render(f.window->canvas(), Region(IRect::makeWH(80, 60)));
    const auto copied = pixels(*f.window);
    EXPECT_EQ(copied, f.unkept(2));
}

// A draw that throws while the kept picture is made leaves nothing of its state (an open layer, a
// child's clip) in the picture's canvas: the next one is whole.
TEST(UIRender, AFilteredSubtreesPictureIsWholeAgainAfterADrawInItThrew) {
    FilteredGroup f;
    bool failing = true;
    const auto token = boost::make_shared<const int>(0);
    // The far child is drawn after the other one, so the picture is already partly painted when
    // the exception leaves it. The flag is cleared before throwing, which makes only the first
    // draw fail.
    f.far->drawn.connect(token, [&](UIComponent&, gfx::Canvas&) {
        if (failing) {
            failing = false;
            throw std::runtime_error("draw failed");
        }
    });
    EXPECT_THROW(f.render(), std::runtime_error);
    ASSERT_FALSE(failing);
    const auto next = f.render();
    EXPECT_EQ(next, f.unkept());
    EXPECT_NE(f.window->pixelAt(9, 8), f.window->pixelAt(24, 19)) << "both children show";
}

// Paints marks around the subtree, for the order of decorations and children.
class Marks : public Decoration {
  public:
    // Keeps a reference to the caller's log, which must stay alive for as long as the decoration
    // is drawn. Only the two calls that enclose the children write to it.
    explicit Marks(std::vector<std::string>& log) : log_(log) {}
    void drawBehind(UIComponent&, gfx::Canvas&) override { log_.push_back("behind"); }
    void drawFirst(UIComponent&, gfx::Canvas&) override {}
    void drawOver(UIComponent&, gfx::Canvas&) override {}
    void drawAfterChildren(UIComponent&, gfx::Canvas&) override { log_.push_back("after"); }
    int margin(const UIComponent&) const override { return 0; }

  private:
    std::vector<std::string>& log_;
};

TEST(UIRender, DecorationsFrameTheChildrenAndClippingHoldsThemInside) {
    auto ui = makeScreen();
    // The transparent background means that any colour on the surface comes from the child, so a
    // pixel of 0 beyond the parent's edge proves the clip.
    auto parent = box(5, 5, 10, 10, 0);
    auto child = box(6, 6, 10, 10, 0xFF00FF00);
    parent->addChild(child);
    parent->setClipContent(true);
    ui->root()->addChild(parent);
    std::vector<std::string> log;
    parent->decorations().push_back(boost::make_shared<Marks>(log));
    const auto token = boost::make_shared<int>(0);
    child->drawn.connect(token, [&log](UIComponent&, gfx::Canvas&) { log.push_back("child"); });
    auto surface = gfx::RasterSurface::make({40, 30});
    ui->render(surface->canvas(), Region(IRect::makeWH(40, 30)));
    EXPECT_EQ(log, (std::vector<std::string>{"behind", "child", "after"}));
    EXPECT_EQ(surface->pixelAt(14, 14), 0xFF00FF00u);
    // The child reaches to (21, 21) but is cut at the parent's edge (15, 15).
    EXPECT_EQ(surface->pixelAt(15, 14), 0u);
    EXPECT_EQ(surface->pixelAt(18, 18), 0u);
}

}  // namespace
}  // namespace qm
