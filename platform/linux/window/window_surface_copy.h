// Copies rectangles of a window's back buffer (premultiplied ARGB32 rows, as Cairo keeps them) to the
// SDL window's surface and shows them. Alpha is dropped: transparent pixels show black.
#pragma once

#include <cstdint>
#include <vector>

#include <SDL.h>

namespace qm {

struct BackBufferPixels {
    std::uint8_t const* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// Rectangles in back-buffer pixels, clipped to both sizes; an empty list shows nothing. Returns
// false with SDL's error text in SDL_GetError when the window has no surface.
bool copyToWindowSurface(SDL_Window* window, BackBufferPixels const& pixels,
                         std::vector<SDL_Rect> const& rects);

// Whether a width x height back buffer may be the surface itself: its pixels are that size, need no
// lock and are 32-bit words with red, green and blue where the back buffer has them (the usual X11
// window surface).
bool canDrawInPlace(SDL_Surface const& surface, int width, int height);

// Shows rectangles of a window surface the UI drew into in place (width x height pixels), clipped to
// it. It does not ask SDL for the surface, which would replace one made stale by a resize under the
// buffer that draws into it; SDL refuses to show such a surface, and the resize draws anew anyway.
bool showWindowSurface(SDL_Window* window, int width, int height, std::vector<SDL_Rect> const& rects);

// The copy itself, into any surface; the parts of the rectangles that lie inside both go to `shown`.
// A surface whose pixels are 32-bit words with red, green and blue where the back buffer has them takes
// the rows as they are; any other format is converted.
bool copyToSurface(SDL_Surface* target, BackBufferPixels const& pixels, std::vector<SDL_Rect> const& rects,
                   std::vector<SDL_Rect>& shown);

}  // namespace qm
