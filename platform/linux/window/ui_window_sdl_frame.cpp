// UIWindowSdl's frames: the UI's frame step and update pass, the render of the dirty region into the
// back buffer (the window's own pixels where it can), and showing the rendered rectangles.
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
        // However the frame ends, the window appears: one that cannot draw can still be seen and
        // closed. A frame that draws maps it itself, just before showing its pixels.
        struct FrameScope {
            UIWindowSdl& window;
            ~FrameScope() {
                if (window.native_) {
                    window.native_->inFrame = false;
                    window.mapWindow();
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
        if (size.width <= 0 || size.height <= 0 || !prepareBackBuffer(size)) {
            // Nothing to show: frames wait for the next redraw request.
            native_->frames.disarm();
            return;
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
        mapWindow();
        copyToScreen(region);
        if (!native_->firstFrameShown) {
            onFirstFrameShown();
        }
        if (native_->armAfterFrame) {
            native_->frames.arm();
        }
    });
}

// The window's own pixels are the back buffer when they are laid out as one: a window-sized buffer
// fewer to fault in and fill, and no copy of each frame. Otherwise the UI draws into a buffer of its
// own that each frame copies over. A new or moved buffer is drawn whole.
bool UIWindowSdl::prepareBackBuffer(gfx::ISize size) {
    std::unique_ptr<gfx::RasterSurface>& buffer = native_->backBuffer;
    SDL_Surface* const surface = SDL_GetWindowSurface(native_->window.get());
    if (surface != nullptr && canDrawInPlace(*surface, size.width, size.height)) {
        if (buffer && buffer->wrapped() == surface->pixels && buffer->size() == size &&
            buffer->rowBytes() == std::size_t(surface->pitch)) {
            return true;
        }
        buffer = gfx::RasterSurface::wrap(static_cast<std::uint32_t*>(surface->pixels), size,
                                          std::size_t(surface->pitch));
    } else {
        if (buffer && buffer->wrapped() == nullptr && buffer->size() == size) {
            return true;
        }
        buffer = gfx::RasterSurface::make(size);
    }
    if (!buffer) {
        return false;
    }
    native_->pending.setRect(gfx::IRect::makeWH(size.width, size.height));
    return true;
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
    if (buffer.wrapped() != nullptr) {
        buffer.pixels();  // Cairo's drawing reaches the pixels before they are shown
        showWindowSurface(native_->window.get(), buffer.size().width, buffer.size().height, rects);
        return;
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
    auto const* row = reinterpret_cast<std::uint8_t const*>(buffer.pixels());
    std::vector<std::uint32_t> pixels;
    pixels.reserve(std::size_t(*width) * std::size_t(*height));
    for (int y = 0; y < *height; ++y, row += buffer.rowBytes()) {
        auto const* words = reinterpret_cast<std::uint32_t const*>(row);
        pixels.insert(pixels.end(), words, words + *width);
    }
    return pixels;
}

}  // namespace qm
