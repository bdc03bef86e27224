// FontManager: the process's font set on FreeType and fontconfig. It makes typefaces from font bytes
// or files, lists the styles of a family, gives the default face and finds a face for a character
// that another face lacks. Tests swap the system's set for a private one of known files, so results
// do not depend on the machine. fontconfig is read only when first needed: text that the bundled
// faces cover never pays for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gfx/font_style.h"
#include "ui/gfx/typeface.h"

namespace qm::gfx {

class FontManager {
  public:
    // One face of a family.
    struct StyleEntry {
        FontStyle style;
        std::string file;
        int index = 0;
    };

    // The process's font set, the system's until useFontFiles; sets FreeType up on first use.
    static FontManager& instance();
    // The process's FreeType library (an FT_Library), made once and never freed: faces that caches
    // still hold may be released at any time.
    static void* freeTypeLibrary();

    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    // Replaces the set with exactly these font files (no system configuration is read); the
    // default face and the fallback faces follow. Files that fontconfig cannot read are left out.
    void useFontFiles(const std::vector<std::string>& files);
    // Back to the system's configured fonts.
    void useSystemFonts();

    // The faces whose family name equals family bytewise, ordered by file and face index; empty when
    // the set has no such family.
    std::vector<StyleEntry> styleSet(std::string_view family) const;
    // Null when the bytes hold no readable scalable face; the typeface co-owns them.
    std::shared_ptr<const Typeface> makeFromData(std::shared_ptr<const std::string> bytes, int index) const;
    std::shared_ptr<const Typeface> makeFromFile(const std::string& file, int index) const;
    // fontconfig's best face for an empty pattern in the normal style; made once per set.
    std::shared_ptr<const Typeface> defaultTypeface();

    // A face of the set that maps a character: face numbers it from 1 for fallbackFace, glyph is
    // the character's glyph in it. Both are 0 when no face of the set maps the character.
    struct Fallback {
        std::uint32_t face = 0;
        GlyphId glyph = 0;
    };
    // The first face that maps c in the set's order of preference for the style. The faces found
    // for a range of code points are tried first for the next character of that range, so
    // fontconfig is read once per style, not per character.
    Fallback fallbackFor(char32_t c, FontStyle style);
    // The face of a number that fallbackFor gave since the set last changed; null for any other.
    std::shared_ptr<const Typeface> fallbackFace(std::uint32_t number) const;

  private:
    struct Impl;
    FontManager();
    ~FontManager();

    std::unique_ptr<Impl> impl_;
};

}  // namespace qm::gfx
