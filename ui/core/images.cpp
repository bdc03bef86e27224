/*
 * Finds pictures by name in one process-wide list; the first request for a name loads, decodes and
 * adds it.
 */
#include "ui/core/images.h"

#include <cstddef>
#include <forward_list>
#include <span>

#include "sdk/src/common/util/resource.h"

namespace qm {

namespace {

struct ImageEntry {
    std::wstring name;
    std::shared_ptr<const gfx::Image> image;
};

// Newest first.
std::forward_list<ImageEntry>& imageCache() {
    static std::forward_list<ImageEntry> cache;
    return cache;
}

}  // namespace

std::shared_ptr<const gfx::Image> Images::get(const std::wstring& name) {
    auto& cache = imageCache();
    for (const ImageEntry& entry : cache) {
        if (entry.name == name) {
            return entry.image;
        }
    }
    // Decoded into raster pixels now, so drawing never decodes.
    const std::string& bytes = Resource::load(name)->data;
    // Empty data skips the decoder. A null result is cached below like a picture, so the name is
    // not tried again until freeAll.
    std::shared_ptr<const gfx::Image> image =
        bytes.empty() ? nullptr
                      : gfx::Image::decodePng(
                            std::span(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
    cache.push_front({name, image});
    return image;
}

void Images::freeAll() {
    // Callers still holding a picture keep it alive through their own shared_ptr.
    imageCache().clear();
}

}  // namespace qm
