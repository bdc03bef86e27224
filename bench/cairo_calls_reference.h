// The reference of the screen benchmarks: a picture drawn straight with Cairo into an ARGB32 image,
// the way a program without a component tree draws it. Its drawing is the list of calls a screen made
// once (rectangles, outlines, pictures, texts), turned into the program's own data: colours, paths,
// image surfaces, scaled fonts of the same font files and UTF-8 texts. Every draw issues the Cairo
// calls again; texts go through cairo_show_text, which maps characters to glyphs and places them.
// There are no layers and no clips: what the screen draws in a layer is drawn in the layer's look
// (its colour filter and opacity applied to the colour), as a program would draw a disabled text; and
// no clear of the surface under an opaque background that covers it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/gfx/recording_canvas.h"

namespace qm::bench {

class CairoCallsReference {
  public:
    // fontFolder holds the faces the screen used, named as Debian's Roboto files are.
    CairoCallsReference(const std::vector<gfx::DrawCall>& calls, const std::string& fontFolder, int width,
                        int height);
    ~CairoCallsReference();

    // Clears the image and draws the whole picture.
    void draw();

    // The picture after the last draw: premultiplied ARGB32, rows `stride` bytes apart.
    const std::uint32_t* pixels() const;
    int stride() const;
    // Texts drawn from recorded glyphs because their characters map to other glyphs (fallback faces).
    int glyphTexts() const;
    // Calls the reference cannot draw as the screen does (nine-patches, pictures in a layer's look).
    int skippedCalls() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm::bench
