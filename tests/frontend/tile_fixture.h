// TileFixture: the product catalogue of the tile tests read into a registered repository, a UI on a
// driven clock, and a resources folder with the tile's drawings, the badge picture and the test
// fonts. "synth" has its "_menu.png" picture.
//   1.0.0: core, synth (free, AU/VST3), strings (bank), old (AU)
//   2.0.0: core, synth, strings, delay (AU, no tag line), "Plug 10", "Plug 2"
//   3.0.0: core
#pragma once

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/plugin.h"
#include "frontend/plugin_item.h"
#include "tests/frontend/product_catalogue_fixture.h"
#include "tests/support/fake_millis_clock.h"
#include "tests/support/test_fonts.h"
#include "tools/widget_gallery/gallery_page.h"
#include "ui/core/fonts.h"
#include "ui/core/images.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/region.h"

namespace qm::test {

inline const char* const kTileCatalogue = R"({"releases": [
    {"version": 65536, "date": 0, "notes": "one", "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "core1.zip",
         "formats": ["anvilbase"]},
        {"id": "synth", "displayName": "Alpha Synth", "fileName": "Synth", "packageMac": "synth1.zip",
         "tagLine": "Warm analogue voices", "free": "true", "formats": ["au", "vst3"]},
        {"id": "strings", "displayName": "Strings", "fileName": "Strings", "packageMac": "strings1.zip",
         "tagLine": "Orchestral sections", "formats": ["bank"]},
        {"id": "old", "displayName": "Old", "fileName": "Old", "packageMac": "old1.zip",
         "tagLine": "Retired", "formats": ["au"]}]},
    {"version": 131072, "date": 0, "notes": "two", "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "core2.zip",
         "formats": ["anvilbase"]},
        {"id": "synth", "displayName": "Alpha Synth", "fileName": "Synth", "packageMac": "synth2.zip",
         "tagLine": "Warm analogue voices", "free": "true", "formats": ["au", "vst3"]},
        {"id": "strings", "displayName": "Strings", "fileName": "Strings", "packageMac": "strings2.zip",
         "tagLine": "Orchestral sections", "formats": ["bank"]},
        {"id": "delay", "displayName": "Delay", "fileName": "Delay", "packageMac": "delay2.zip",
         "formats": ["au"]},
        {"id": "plug10", "displayName": "Plug 10", "fileName": "Plug10", "packageMac": "p10.zip",
         "tagLine": "Ten", "formats": ["au"]},
        {"id": "plug2", "displayName": "Plug 2", "fileName": "Plug2", "packageMac": "p2.zip",
         "tagLine": "Two", "formats": ["au"]}]},
    {"version": 196608, "date": 0, "notes": "three", "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "core3.zip",
         "formats": ["anvilbase"]}]}]})";

inline std::string fileBytes(const boost::filesystem::path& path) {
    std::ifstream in(path.string(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TileFixture : public ProductCatalogueFixture {
  protected:
    TileFixture() {
        useTestFontSet();
        Fonts::freeAll();
        Images::freeAll();
        const boost::filesystem::path bundle = gallery::defaultResourceFolder();
        for (const char* name : {"icons/done.vec", "icons/up_arrow.vec", "red.png"}) {
            resources_.write(name, fileBytes(bundle / name));
        }
        resources_.write("synth_menu.png", fileBytes(bundle / "red.png"));
        catalogueLoader_.answerWith(FakeFileFuture::withData(kTileCatalogue));
        loadCatalogue();
        ui->root()->setFixedSize(800, 600);
    }
    ~TileFixture() override {
        ui.reset();
        Images::freeAll();
        Fonts::freeAll();
    }

    boost::shared_ptr<Plugin> product(const std::wstring& id) {
        for (const auto& plugin : repository_.plugins()) {
            if (plugin->id() == id)
                return plugin;
        }
        ADD_FAILURE() << "no product " << std::string(id.begin(), id.end());
        return {};
    }

    // A tile of the product, 300 wide at (x, y) in the root, after its first update pass.
    boost::shared_ptr<PluginItem> placeTile(const std::wstring& id, float x = 0, float y = 0) {
        auto tile = boost::make_shared<PluginItem>(product(id));
        tile->anchorTopLeft(x, y);
        tile->setFixedWidth(300);
        ui->root()->addChild(tile);
        settle();
        return tile;
    }

    // Update passes until nothing is pending (a pass may queue another).
    void settle() {
        for (int pass = 0; pass < 8; ++pass)
            ui->processPendingUpdates();
    }

    // Lets ms pass, then runs one frame and the passes it causes.
    void step(std::int64_t ms) {
        clock.advance(ms);
        ui->frame(float(ms) * 0.001f);
        settle();
    }

    // Renders the whole root and writes it as a PNG in the test's working folder.
    std::shared_ptr<const gfx::Image> renderTo(const std::string& file) {
        const gfx::ISize pixels = ui->pixelSize();
        const auto surface = gfx::RasterSurface::make(pixels);
        if (!surface)
            return nullptr;
        ui->render(surface->canvas(), gfx::Region(gfx::IRect::makeWH(pixels.width, pixels.height)));
        auto image = surface->makeImageSnapshot();
        EXPECT_TRUE(image->writePng(file.c_str()));
        return image;
    }

    FakeMillisClock clock;
    TestResources resources_;
    boost::shared_ptr<UI> ui = boost::make_shared<UI>();
};

}  // namespace qm::test
