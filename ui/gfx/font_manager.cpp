#include "ui/gfx/font_manager.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "ui/gfx/freetype_typeface.h"

namespace qm::gfx {

namespace {

struct ConfigRelease {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternRelease {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetRelease {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetRelease {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using ConfigHandle = std::unique_ptr<FcConfig, ConfigRelease>;
using PatternHandle = std::unique_ptr<FcPattern, PatternRelease>;

// fontconfig widths (percent of normal) for the nine width classes.
constexpr double kWidths[] = {50, 62.5, 75, 87.5, 100, 112.5, 125, 150, 200};

FontStyle styleOf(FcPattern* font) {
    FontStyle style;
    double weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetDouble(font, FC_WEIGHT, 0, &weight) == FcResultMatch) {
        style.weight = int(std::lround(FcWeightToOpenTypeDouble(weight)));
    }
    double width = FC_WIDTH_NORMAL;
    if (FcPatternGetDouble(font, FC_WIDTH, 0, &width) == FcResultMatch) {
        const auto nearest = std::min_element(
            std::begin(kWidths), std::end(kWidths),
            [width](double a, double b) { return std::abs(a - width) < std::abs(b - width); });
        style.width = int(nearest - std::begin(kWidths)) + 1;
    }
    int slant = FC_SLANT_ROMAN;
    if (FcPatternGetInteger(font, FC_SLANT, 0, &slant) == FcResultMatch) {
        style.slant = slant == FC_SLANT_ITALIC    ? FontStyle::Slant::Italic
                      : slant == FC_SLANT_OBLIQUE ? FontStyle::Slant::Oblique
                                                  : FontStyle::Slant::Upright;
    }
    return style;
}

bool fileOf(FcPattern* font, std::string& file, int& index) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch || !path) {
        return false;
    }
    file = reinterpret_cast<const char*>(path);
    index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    return true;
}

}  // namespace

struct FontManager::Impl {
    // Null while the system's current configuration is in use.
    ConfigHandle privateConfig;
    std::shared_ptr<const Typeface> defaultFace;
    bool defaultMade = false;

    FcConfig* config() const { return privateConfig ? privateConfig.get() : FcConfigGetCurrent(); }
};

FontManager::FontManager() : impl_(std::make_unique<Impl>()) {
    if (!FcInit()) {
        throw std::runtime_error("fontconfig could not be set up");
    }
    freeTypeLibrary();
}

FontManager::~FontManager() {
    // Typefaces hold FreeType faces only, which need nothing of fontconfig: hand its memory back.
    impl_.reset();
    FcFini();
}

FontManager& FontManager::instance() {
    static FontManager manager;
    return manager;
}

void* FontManager::freeTypeLibrary() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) {
            throw std::runtime_error("FreeType could not be set up");
        }
        return made;
    }();
    return library;
}

void FontManager::useFontFiles(const std::vector<std::string>& files) {
    ConfigHandle config(FcConfigCreate());
    for (const std::string& file : files) {
        FcConfigAppFontAddFile(config.get(), reinterpret_cast<const FcChar8*>(file.c_str()));
    }
    impl_->privateConfig = std::move(config);
    impl_->defaultFace.reset();
    impl_->defaultMade = false;
}

void FontManager::useSystemFonts() {
    impl_->privateConfig.reset();
    impl_->defaultFace.reset();
    impl_->defaultMade = false;
}

std::vector<FontManager::StyleEntry> FontManager::styleSet(std::string_view family) const {
    PatternHandle all(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetRelease> objects(
        FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_WIDTH, FC_SLANT, FC_FILE, FC_INDEX, nullptr));
    std::unique_ptr<FcFontSet, FontSetRelease> fonts(FcFontList(impl_->config(), all.get(), objects.get()));
    std::vector<StyleEntry> set;
    if (!fonts) {
        return set;
    }
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        bool named = false;
        FcChar8* name = nullptr;
        for (int n = 0; !named && FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
            named = name && std::string_view(reinterpret_cast<const char*>(name)) == family;
        }
        StyleEntry entry;
        if (named && fileOf(font, entry.file, entry.index)) {
            entry.style = styleOf(font);
            set.push_back(std::move(entry));
        }
    }
    // fontconfig lists in no promised order; ties of the caller's scoring need a stable one.
    std::sort(set.begin(), set.end(), [](const StyleEntry& a, const StyleEntry& b) {
        return std::tie(a.file, a.index) < std::tie(b.file, b.index);
    });
    return set;
}

std::shared_ptr<const Typeface> FontManager::makeFromData(std::shared_ptr<const std::string> bytes,
                                                          int index) const {
    return FreeTypeTypeface::makeFromData(std::move(bytes), index);
}

std::shared_ptr<const Typeface> FontManager::makeFromFile(const std::string& file, int index) const {
    return FreeTypeTypeface::makeFromFile(file, index);
}

std::shared_ptr<const Typeface> FontManager::defaultTypeface() {
    if (impl_->defaultMade) {
        return impl_->defaultFace;
    }
    impl_->defaultMade = true;
    PatternHandle pattern(FcPatternCreate());
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_WIDTH, FC_WIDTH_NORMAL);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(impl_->config(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternHandle match(FcFontMatch(impl_->config(), pattern.get(), &result));
    std::string file;
    int index = 0;
    if (match && fileOf(match.get(), file, index)) {
        impl_->defaultFace = makeFromFile(file, index);
    }
    return impl_->defaultFace;
}

}  // namespace qm::gfx
