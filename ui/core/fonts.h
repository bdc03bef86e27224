// Fonts: the process-wide typeface cache. "Sans" is the bundle's Roboto files, a family ending in
// ".ttf" is a font file of the bundle, any other family is looked up among the system's fonts.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "ui/gfx/font_style.h"
#include "ui/gfx/typeface.h"

namespace qm {

class Fonts {
  public:
    // Sets the font libraries up the first time; later calls do nothing.
    static void init();
    // Empties the image cache, then the typeface cache. References held elsewhere stay valid.
    static void freeAll();
    // The typeface of a family in a style, made once per family and style; may be empty (text then
    // draws with the default face). Families the system lacks give its default face, upright.
    static std::shared_ptr<const gfx::Typeface> typeface(const std::wstring& family, gfx::FontStyle style);
    // The cache key: family, slant letter, width and weight, as in "Sans_n_5_400".
    static std::wstring cacheKey(const std::wstring& family, gfx::FontStyle style);
};

}  // namespace qm
