// Pixel checks for drawing tests: colours of a raster surface read back unpremultiplied.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/gfx/color.h"
#include "ui/gfx/irect.h"
#include "ui/gfx/raster_surface.h"

namespace qm::gfx::test {

inline Color colorAt(RasterSurface& s, int x, int y) {
    return unpremultiply(s.pixelAt(x, y));
}

// Pixels inside r whose colour is c.
inline int countColor(RasterSurface& s, const IRect& r, Color c) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            n += colorAt(s, x, y) == c;
        }
    }
    return n;
}

// Pixels of the whole surface that are not fully transparent.
inline int countPainted(RasterSurface& s) {
    int n = 0;
    for (int y = 0; y < s.size().height; ++y) {
        for (int x = 0; x < s.size().width; ++x) {
            n += s.pixelAt(x, y) != 0;
        }
    }
    return n;
}

// Largest difference of any channel.
inline int channelDistance(Color a, Color b) {
    int d = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    }
    return d;
}

// Where tests leave pictures to look at: the working folder of the test run, inside the build folder.
inline std::string outputPng(const std::string& name) {
    return name;
}

}  // namespace qm::gfx::test
