// UIWindowSdl's frames: the UI's frame step and update pass, the render of the dirty region into the
// back buffer, and the copy of the rendered rectangles to the window.
#include <boost/make_shared.hpp>

#include "platform/linux/window/ui_window_sdl.h"
#include "platform/linux/window/ui_window_sdl_native.h"
#include "platform/linux/window/window_surface_copy.h"
#include "sdk/src/common/util/callback_guard.h"

namespace qm {

void UIWindowSdl::requestRedraw(const gfx::Region& region) {
    if (!native_) {
        return;
    }
    native_->pending.op(region, gfx::Region::Op::Union);
    if (!native_->inFrame) {
        native_->frames.arm();
    }
}

void UIWindowSdl::runFrame(float dt) {
    boost::shared_ptr<UIWindowSdl> const self = boost::shared_from_raw(this);
    runGuarded([&] {
        if (!native_) {
            return;
        }
        // Ticks, updates and damage arm the next frame themselves: an idle window runs none.
        boost::shared_ptr<UI> const ui = native_->ui;
        native_->inFrame = true;
        native_->armAfterFrame = false;
        struct FrameScope {
            UIWindowSdl& window;
            ~FrameScope() {
                if (window.native_) {
                    window.native_->inFrame = false;
                }
            }
        } scope{*this};
        ui->frame(dt);
        if (!native_) {
            return;
        }
        ui->processPendingUpdates();
        if (!native_) {
            return;
        }
        native_->inFrame = false;
        gfx::ISize const size = ui->pixelSize();
        if (size.width <= 0 || size.height <= 0) {
            // Nothing to show: frames wait for the next redraw request.
            native_->frames.disarm();
            return;
        }
        if (!native_->backBuffer || native_->backBuffer->size() != size) {
            native_->backBuffer = gfx::RasterSurface::make(size);
            if (!native_->backBuffer) {
                native_->frames.disarm();
                return;
            }
            native_->pending.setRect(gfx::IRect::makeWH(size.width, size.height));
        }
        gfx::Region const region = std::exchange(native_->pending, gfx::Region());
        try {
            ui->render(native_->backBuffer->canvas(), region);
        } catch (...) {
            // Not drawn, so still to draw: the next frame tries again.
            if (native_) {
                native_->pending.op(region, gfx::Region::Op::Union);
            }
            throw;
        }
        copyToScreen(region);
        if (native_->armAfterFrame) {
            native_->frames.arm();
        }
    });
}

void UIWindowSdl::copyToScreen(const gfx::Region& region) {
    if (!native_ || !native_->backBuffer || region.isEmpty()) {
        return;
    }
    gfx::RasterSurface& buffer = *native_->backBuffer;
    std::vector<SDL_Rect> rects;
    for (const gfx::IRect& r : region.rects()) {
        rects.push_back({r.left, r.top, static_cast<int>(r.width()), static_cast<int>(r.height())});
    }
    BackBufferPixels const pixels{reinterpret_cast<std::uint8_t const*>(buffer.pixels()), buffer.size().width,
                                  buffer.size().height, static_cast<int>(buffer.rowBytes())};
    copyToWindowSurface(native_->window.get(), pixels, rects);
}

std::vector<std::uint32_t> UIWindowSdl::backBufferPixels(int* width, int* height) const {
    *width = 0;
    *height = 0;
    if (!native_ || !native_->backBuffer) {
        return {};
    }
    gfx::RasterSurface& buffer = *native_->backBuffer;
    *width = buffer.size().width;
    *height = buffer.size().height;
    std::uint32_t const* pixels = buffer.pixels();
    return {pixels, pixels + std::size_t(*width) * std::size_t(*height)};
}

}  // namespace qm
