#include "tools/widget_gallery/render_page.h"

#include <cmath>

#include <boost/make_shared.hpp>

#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/region.h"

namespace qm::gallery {

namespace {

constexpr int kMaxPasses = 8;

}  // namespace

std::shared_ptr<const gfx::Image> renderPage(const UIComponent::Ptr& page, float scale,
                                             const std::function<void(UI&)>& beforeDraw) {
    const auto ui = boost::make_shared<UI>();
    ui->setScale(scale);
    ui->root()->addChild(page);
    ui->processPendingUpdates();
    // The root follows the page's size; a second pass lays the page out in it.
    ui->root()->setFixedSize(page->size());
    // What an update pass's last step moves (a scroller's content) is laid out in a further pass.
    bool pending = true;
    const auto token = boost::make_shared<const int>(0);
    ui->updateRequested.connect(token, [&pending] { pending = true; });
    const auto settle = [&] {
        pending = true;
        for (int pass = 0; pass < kMaxPasses && pending; ++pass) {
            pending = false;
            ui->processPendingUpdates();
        }
    };
    settle();
    if (beforeDraw) {
        beforeDraw(*ui);
        settle();
    }
    const gfx::ISize pixels = ui->pixelSize();
    const auto surface = gfx::RasterSurface::make(pixels);
    if (!surface) {
        return nullptr;
    }
    ui->render(surface->canvas(), gfx::Region(gfx::IRect::makeWH(pixels.width, pixels.height)));
    return surface->makeImageSnapshot();
}

}  // namespace qm::gallery
