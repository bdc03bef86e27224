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

// Whether the surface's pixels are 32-bit words with red, green and blue where the back buffer has
// them (the usual X11 window surface): rows copy as they are, and the UI may draw into them directly.
bool sharesBackBufferLayout(SDL_PixelFormat const& format);

// The copy itself, into any surface; the parts of the rectangles that lie inside both go to `shown`.
// A surface that shares the back buffer's layout takes the rows as they are; any other format is
// converted.
bool copyToSurface(SDL_Surface* target, BackBufferPixels const& pixels, std::vector<SDL_Rect> const& rects,
                   std::vector<SDL_Rect>& shown);

}  // namespace qm
