#include "platform/linux/window/window_surface_copy.h"

#include <algorithm>
#include <memory>

namespace qm {

namespace {
struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
}  // namespace

bool copyToWindowSurface(SDL_Window* window, BackBufferPixels const& pixels,
                         std::vector<SDL_Rect> const& rects) {
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (target == nullptr) {
        return false;
    }
    if (rects.empty() || pixels.data == nullptr || pixels.width <= 0 || pixels.height <= 0) {
        return true;
    }
    // A view of the back buffer, no copy; the blit only reads it.
    std::unique_ptr<SDL_Surface, SurfaceDeleter> source(
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(pixels.data), pixels.width,
                                           pixels.height, 32, pixels.stride, SDL_PIXELFORMAT_ARGB8888));
    if (!source) {
        return false;
    }
    SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_NONE);
    SDL_Rect const bounds{0, 0, std::min(pixels.width, target->w), std::min(pixels.height, target->h)};
    std::vector<SDL_Rect> shown;
    shown.reserve(rects.size());
    for (SDL_Rect const& rect : rects) {
        SDL_Rect clipped;
        if (SDL_IntersectRect(&rect, &bounds, &clipped) == SDL_TRUE) {
            SDL_Rect to = clipped;
            if (SDL_BlitSurface(source.get(), &clipped, target, &to) != 0) {
                return false;
            }
            shown.push_back(clipped);
        }
    }
    if (shown.empty()) {
        return true;
    }
    return SDL_UpdateWindowSurfaceRects(window, shown.data(), static_cast<int>(shown.size())) == 0;
}

}  // namespace qm
