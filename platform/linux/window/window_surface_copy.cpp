/*
 * Moves changed rectangles from a back buffer to an SDL surface and presents them. The copying
 * path clips the rectangles to both sizes, picks a plain row copy or an SDL blit by pixel layout,
 * then updates the window with the same clipped list. The in-place path has nothing to copy, so it
 * only clips and updates.
 */
#include "platform/linux/window/window_surface_copy.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qm {

namespace {

// Whether the surface's words hold the colours where a back-buffer word holds them: then a row is a
// plain copy (the alpha byte lands in padding or an alpha channel that the window ignores).
bool sharesBackBufferLayout(SDL_PixelFormat const& format) {
    // The alpha mask is left out of the test, so formats with and without alpha both pass.
    return format.BytesPerPixel == 4 && format.Rmask == 0x00FF0000u && format.Gmask == 0x0000FF00u &&
           format.Bmask == 0x000000FFu;
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

// Does no bounds checks of its own: the rectangles must already be clipped to both the buffer and
// the target.
bool copyRows(SDL_Surface* target, BackBufferPixels const& pixels, std::vector<SDL_Rect> const& rects) {
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        return false;
    }
    for (SDL_Rect const& r : rects) {
        auto const* from = pixels.data + std::ptrdiff_t(r.y) * pixels.stride + std::ptrdiff_t(r.x) * 4;
        auto* to = static_cast<std::uint8_t*>(target->pixels) + std::ptrdiff_t(r.y) * target->pitch +
                   std::ptrdiff_t(r.x) * 4;
        // Source and target advance by their own row lengths, which may differ through padding, so
        // a rectangle cannot be copied as one block.
        for (int row = 0; row < r.h; ++row, from += pixels.stride, to += target->pitch) {
            std::memcpy(to, from, std::size_t(r.w) * 4);
        }
    }
    if (SDL_MUSTLOCK(target)) {
        SDL_UnlockSurface(target);
    }
    return true;
}

bool convertRows(SDL_Surface* target, BackBufferPixels const& pixels, std::vector<SDL_Rect> const& rects) {
    // A view of the back buffer, no copy; the blit only reads it.
    std::unique_ptr<SDL_Surface, SurfaceDeleter> source(
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(pixels.data), pixels.width,
                                           pixels.height, 32, pixels.stride, SDL_PIXELFORMAT_ARGB8888));
    if (!source) {
        return false;
    }
    // SDL gives a surface with an alpha channel blending by default, which would mix the old
    // target pixels into the new ones.
    SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_NONE);
    for (SDL_Rect const& r : rects) {
        // The blit writes its clipped result back into the target rectangle, so it works on
        // copies.
        SDL_Rect from = r;
        SDL_Rect to = r;
        if (SDL_BlitSurface(source.get(), &from, target, &to) != 0) {
            return false;
        }
    }
    return true;
}

// The parts of the rectangles that lie inside bounds.
void clipTo(SDL_Rect const& bounds, std::vector<SDL_Rect> const& rects, std::vector<SDL_Rect>& shown) {
    shown.clear();
    shown.reserve(rects.size());
    for (SDL_Rect const& rect : rects) {
        SDL_Rect clipped;
        if (SDL_IntersectRect(&rect, &bounds, &clipped) == SDL_TRUE) {
            shown.push_back(clipped);
        }
    }
}

}  // namespace

bool canDrawInPlace(SDL_Surface const& surface, int width, int height) {
    // The pixels of a surface that must be locked are only valid while the lock is held, so they
    // cannot serve as a lasting buffer.
    return surface.pixels != nullptr && !SDL_MUSTLOCK(&surface) && surface.w == width &&
           surface.h == height && surface.pitch > 0 && sharesBackBufferLayout(*surface.format);
}

bool copyToSurface(SDL_Surface* target, BackBufferPixels const& pixels, std::vector<SDL_Rect> const& rects,
                   std::vector<SDL_Rect>& shown) {
    // Cleared before the early return, so a caller's reused list never keeps rectangles from an
    // earlier copy.
    shown.clear();
    if (rects.empty() || pixels.data == nullptr || pixels.width <= 0 || pixels.height <= 0) {
        return true;
    }
    // A 100 x 80 buffer on a 90 x 100 surface gives bounds of 90 x 80.
    clipTo({0, 0, std::min(pixels.width, target->w), std::min(pixels.height, target->h)}, rects, shown);
    if (shown.empty()) {
        return true;
    }
    return sharesBackBufferLayout(*target->format) ? copyRows(target, pixels, shown)
                                                   : convertRows(target, pixels, shown);
}

bool copyToWindowSurface(SDL_Window* window, BackBufferPixels const& pixels,
                         std::vector<SDL_Rect> const& rects) {
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (target == nullptr) {
        return false;
    }
    std::vector<SDL_Rect> shown;
    if (!copyToSurface(target, pixels, rects, shown)) {
        return false;
    }
    if (shown.empty()) {
        return true;
    }
    return SDL_UpdateWindowSurfaceRects(window, shown.data(), static_cast<int>(shown.size())) == 0;
}

bool showWindowSurface(SDL_Window* window, int width, int height, std::vector<SDL_Rect> const& rects) {
    std::vector<SDL_Rect> shown;
    clipTo({0, 0, width, height}, rects, shown);
    return shown.empty() ||
           SDL_UpdateWindowSurfaceRects(window, shown.data(), static_cast<int>(shown.size())) == 0;
}

}  // namespace qm
