/*
 * Builds immutable pictures from pixels or PNG data, writes them out and finds their inked area.
 * decodePng checks the header, lets Cairo decode, converts to ARGB32 where needed and ends in
 * makeFromPixels, so both ways in share one size check and one packed copy. inkBounds relies on
 * that: sides are at least 1 and row y starts at y times the width.
 */
#include "ui/gfx/image.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "ui/gfx/cairo_handles.h"

namespace qm::gfx {

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Each byte is widened before the shift, so a high first byte cannot reach a sign bit; 00 00 01 2C
// gives 300.
std::uint32_t readBigEndian(const std::byte* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

bool validSize(std::int64_t w, std::int64_t h) {
    return w >= 1 && h >= 1 && w <= Image::kMaxSide && h <= Image::kMaxSide;
}

struct PngReader {
    std::span<const std::byte> data;
    std::size_t offset = 0;

    static cairo_status_t read(void* closure, unsigned char* out, unsigned int length) {
        auto* self = static_cast<PngReader*>(closure);
        // offset never passes the end, so the subtraction cannot wrap; a short remainder fails the
        // read rather than copying part of it.
        if (self->data.size() - self->offset < length) {
            return CAIRO_STATUS_READ_ERROR;
        }
        std::memcpy(out, self->data.data() + self->offset, length);
        self->offset += length;
        return CAIRO_STATUS_SUCCESS;
    }
};

}  // namespace

std::shared_ptr<const Image> Image::makeFromPixels(std::int32_t width, std::int32_t height,
                                                   const std::uint32_t* pixels, std::size_t rowBytes) {
    if (!validSize(width, height) || pixels == nullptr) {
        return nullptr;
    }
    auto copy = std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t(width) * std::size_t(height));
    const auto* src = reinterpret_cast<const unsigned char*>(pixels);
    // rowBytes counts bytes and may include padding, which is dropped: with width 3 and rowBytes
    // 16, 12 bytes of each row are copied.
    for (std::int32_t y = 0; y < height; ++y) {
        std::memcpy(copy.get() + std::size_t(y) * std::size_t(width), src + std::size_t(y) * rowBytes,
                    std::size_t(width) * 4);
    }
    return std::shared_ptr<const Image>(new Image(width, height, std::move(copy)));
}

std::shared_ptr<const Image> Image::decodePng(std::span<const std::byte> data) {
    // The header is checked before the decoder allocates anything for the declared size.
    if (data.size() < 24 || std::memcmp(data.data(), kPngSignature, 8) != 0 ||
        std::memcmp(data.data() + 12, "IHDR", 4) != 0) {
        return nullptr;
    }
    // IHDR follows the 8-byte signature and a 4-byte length, so its width is at byte 16 and its
    // height at byte 20.
    if (!validSize(readBigEndian(data.data() + 16), readBigEndian(data.data() + 20))) {
        return nullptr;
    }
    PngReader reader{data};
    SurfaceHandle surface(cairo_image_surface_create_from_png_stream(&PngReader::read, &reader));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    // Grey or palette pictures may decode to another format; bring them to ARGB32.
    if (cairo_image_surface_get_format(surface.get()) != CAIRO_FORMAT_ARGB32) {
        const int w = cairo_image_surface_get_width(surface.get());
        const int h = cairo_image_surface_get_height(surface.get());
        SurfaceHandle argb(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
        if (cairo_surface_status(argb.get()) != CAIRO_STATUS_SUCCESS) {
            return nullptr;
        }
        ContextHandle cr(cairo_create(argb.get()));
        cairo_set_source_surface(cr.get(), surface.get(), 0, 0);
        // SOURCE replaces the target pixels instead of blending with them.
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr.get());
        cr.reset();
        surface = std::move(argb);
    }
    // Pending drawing must reach memory before the pixels are read directly. They belong to the
    // surface, which goes at return, hence the copy.
    cairo_surface_flush(surface.get());
    return makeFromPixels(cairo_image_surface_get_width(surface.get()),
                          cairo_image_surface_get_height(surface.get()),
                          reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface.get())),
                          std::size_t(cairo_image_surface_get_stride(surface.get())));
}

bool Image::writePng(const char* path) const {
    SurfaceHandle surface = wrapImage(*this);
    return cairo_surface_write_to_png(surface.get(), path) == CAIRO_STATUS_SUCCESS;
}

// If row 2 of a picture has ink just at x 2 and 3, first is 2 and last is 3, so that row gives
// left 2, right 4, top 2 and bottom 3. With no ink at all, left stays at the width and right at 0,
// which yields the empty rectangle.
IRect Image::inkBounds() const {
    int left = width_, top = height_, right = 0, bottom = 0;
    for (int y = 0; y < height_; ++y) {
        const std::uint32_t* row = pixels_.get() + std::size_t(y) * std::size_t(width_);
        int first = 0;
        while (first < width_ && row[first] == 0) {
            ++first;
        }
        if (first == width_) {
            continue;
        }
        int last = width_ - 1;
        // Needs no bounds test: the pixel at first stops it.
        while (row[last] == 0) {
            --last;
        }
        left = std::min(left, first);
        right = std::max(right, last + 1);
        top = std::min(top, y);
        bottom = y + 1;
    }
    return left < right ? IRect::makeLTRB(left, top, right, bottom) : IRect();
}

}  // namespace qm::gfx
