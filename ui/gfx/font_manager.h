// FontManager: the process's font set on FreeType and fontconfig. It makes typefaces from font bytes
// or files, lists the styles of a family and gives the default face. Tests swap the system's set
// for a private one of known files, so results do not depend on the machine. Main thread only.
#pragma once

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

    // The process's font set, the system's until useFontFiles; sets FreeType and fontconfig up on
    // first use.
    static FontManager& instance();
    // The process's FreeType library (an FT_Library), made once and never freed: faces that caches
    // still hold may be released at any time.
    static void* freeTypeLibrary();

    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    // Replaces the set with exactly these font files (no system configuration is read); the
    // default face follows. Files that fontconfig cannot read are left out.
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

  private:
    struct Impl;
    FontManager();
    ~FontManager();

    std::unique_ptr<Impl> impl_;
};

}  // namespace qm::gfx
