/*
 * Keeps one font set for the process on top of fontconfig and turns its entries into FreeType
 * typefaces. The state that changes sits in Impl behind one mutex, which the manager's methods
 * take and Impl's own methods expect to be held. A fallback search goes from the faces already
 * found for the character's range, past the characters known to be missing, to a fontconfig list
 * sorted once per style, whose files are opened only when their turn comes. Opened faces are
 * numbered, and the numbers hold until the set changes and the caches are dropped together.
 */
#include "ui/gfx/font_manager.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "ui/gfx/freetype_typeface.h"

namespace qm::gfx {

namespace {

// Fontconfig objects have to go back through their own destroy functions, so each handle type
// carries a matching deleter.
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
using FontSetHandle = std::unique_ptr<FcFontSet, FontSetRelease>;

// Characters the fallback search remembers as found nowhere; past this it forgets them all.
constexpr std::size_t kMaxMissing = 4096;
// Code points per range of the fallback cache: about a script block.
constexpr unsigned kRangeShift = 7;

// fontconfig widths (percent of normal) for the nine width classes.
constexpr double kWidths[] = {50, 62.5, 75, 87.5, 100, 112.5, 125, 150, 200};

// A property the pattern does not hold leaves that field of the style at its FontStyle default.
FontStyle styleOf(FcPattern* font) {
    FontStyle style;
    double weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetDouble(font, FC_WEIGHT, 0, &weight) == FcResultMatch) {
        style.weight = int(std::lround(FcWeightToOpenTypeDouble(weight)));
    }
    double width = FC_WIDTH_NORMAL;
    if (FcPatternGetDouble(font, FC_WIDTH, 0, &width) == FcResultMatch) {
        // Picks the class with the closest percentage: 80 is 5 away from 75 and 7.5 away from
        // 87.5, so index 2 wins and the class is 3. Halfway between two, the narrower is taken, as
        // min_element returns the first.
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

// Returns false when the pattern names no file. The path belongs to the pattern and is copied, so
// file outlives it. A missing face index counts as 0.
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
    // A face of the set in the order of preference for one style, with what it maps.
    struct Candidate {
        // Points into the patterns and is not owned, so a candidate must not outlive the fonts of
        // its Sorted.
        const FcCharSet* charset = nullptr;  // held by the sorted set's patterns
        std::string file;
        int index = 0;
        std::uint32_t number = 0;  // 0 until made
        // Set once the file has failed to open, so that later characters do not try it again.
        bool unusable = false;
    };
    // The candidates borrow from fonts, so the two are stored, moved and dropped as one.
    struct Sorted {
        FontSetHandle fonts;
        std::vector<Candidate> candidates;
    };

    // Guards everything below: the first reader sets fontconfig up, whichever thread it is on.
    mutable std::mutex mutex;
    // Also tells the destructor whether there is anything of fontconfig to shut down.
    bool fontconfigReady = false;
    // Null while the system's current configuration is in use.
    ConfigHandle privateConfig;
    std::shared_ptr<const Typeface> defaultFace;
    // Kept apart from defaultFace, because null is a valid result of the search that must not set
    // off another one.
    bool defaultMade = false;

    // Fallback faces by number - 1; the sorted sets and caches are per style and range.
    std::vector<std::shared_ptr<const Typeface>> fallbackFaces;
    // The same face turns up in the lists of several styles; finding it here by file and index
    // gives it one number and opens it once.
    std::map<std::pair<std::string, int>, std::uint32_t> numberOfFile;
    // Keyed by keyOf.
    std::unordered_map<std::uint32_t, Sorted> sorted;
    // The key is the style key in the high 32 bits and the code point shifted right by kRangeShift
    // in the low ones; the values are face numbers.
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> rangeFaces;
    // Keyed like rangeFaces, but with the whole code point.
    std::unordered_set<std::uint64_t> missing;

    // Call with the mutex held. The result stays owned by privateConfig or by fontconfig, so
    // callers must not destroy it.
    FcConfig* config() {
        if (!fontconfigReady) {
            if (!FcInit()) {
                throw std::runtime_error("fontconfig could not be set up");
            }
            fontconfigReady = true;
        }
        return privateConfig ? privateConfig.get() : FcConfigGetCurrent();
    }

    // Call with the mutex held. These members all come from the current set and must go together:
    // a number left in rangeFaces would index past the end of the emptied fallbackFaces. Typefaces
    // that callers still hold live on through their shared pointers.
    void setChanged() {
        defaultFace.reset();
        defaultMade = false;
        fallbackFaces.clear();
        numberOfFile.clear();
        sorted.clear();
        rangeFaces.clear();
        missing.clear();
    }

    Sorted& sortedFor(FontStyle style, std::uint32_t styleKey);
    std::uint32_t numberOf(Candidate& candidate);
};

namespace {

// Packs the weight above bit 8, the width into bits 2 to 7 and the slant into the two lowest.
// Weight 400 and width 5 give 400 * 256 + 5 * 4 = 102420 plus the slant. The clamps keep one field
// from spilling into the next.
std::uint32_t keyOf(FontStyle style) {
    return std::uint32_t(std::clamp(style.weight, 0, 0xFFFF)) << 8 |
           std::uint32_t(std::clamp(style.width, 0, 0x3F)) << 2 | std::uint32_t(style.slant);
}

// The initial values decide when a property is absent: the face then counts as scalable and not
// coloured.
bool usableForText(FcPattern* font) {
    FcBool scalable = FcTrue;
    FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
    // Colour faces hold bitmaps that would ignore the text colour; outline faces draw in it.
    FcBool color = FcFalse;
    FcPatternGetBool(font, FC_COLOR, 0, &color);
    return scalable && !color;
}

}  // namespace

// Builds the list for a style on its first use. The reference stays valid while other styles are
// added, since unordered_map does not move its elements, but not beyond setChanged.
FontManager::Impl::Sorted& FontManager::Impl::sortedFor(FontStyle style, std::uint32_t styleKey) {
    if (auto found = sorted.find(styleKey); found != sorted.end()) {
        return found->second;
    }
    PatternHandle pattern(FcPatternCreate());
    FcPatternAddDouble(pattern.get(), FC_WEIGHT, FcWeightFromOpenTypeDouble(double(style.weight)));
    FcPatternAddInteger(pattern.get(), FC_SLANT,
                        style.slant == FontStyle::Slant::Italic    ? FC_SLANT_ITALIC
                        : style.slant == FontStyle::Slant::Oblique ? FC_SLANT_OBLIQUE
                                                                   : FC_SLANT_ROMAN);
    FcConfig* set = config();
    // The configuration's rules and then the defaults have to be filled in before the sort, which
    // expects a completed pattern.
    FcConfigSubstitute(set, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // Trimmed: a face that adds nothing to the coverage of the faces before it is never the answer.
    Sorted made;
    made.fonts.reset(FcFontSort(set, pattern.get(), FcTrue, nullptr, &result));
    if (made.fonts) {
        for (int i = 0; i < made.fonts->nfont; ++i) {
            FcPattern* font = made.fonts->fonts[i];
            FcCharSet* charset = nullptr;
            Candidate candidate;
            // Kept only with a character set to search and a file to open. If the sort gave
            // nothing, the empty list is stored too and the sort is not repeated.
            if (usableForText(font) && FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch &&
                fileOf(font, candidate.file, candidate.index)) {
                candidate.charset = charset;
                made.candidates.push_back(std::move(candidate));
            }
        }
    }
    return sorted.emplace(styleKey, std::move(made)).first->second;
}

// Gives the candidate's face number, opening its file if no style has done so yet, or 0 if it
// cannot be opened. Call with the mutex held.
std::uint32_t FontManager::Impl::numberOf(Candidate& candidate) {
    if (candidate.number != 0 || candidate.unusable) {
        return candidate.number;
    }
    const auto key = std::make_pair(candidate.file, candidate.index);
    if (auto found = numberOfFile.find(key); found != numberOfFile.end()) {
        candidate.number = found->second;
        return candidate.number;
    }
    auto face = FreeTypeTypeface::makeFromFile(candidate.file, candidate.index);
    if (!face) {
        candidate.unusable = true;
        return 0;
    }
    fallbackFaces.push_back(std::move(face));
    // The size after the push is the index plus one, so the first face is number 1 and 0 stays
    // free to mean none.
    candidate.number = std::uint32_t(fallbackFaces.size());
    numberOfFile.emplace(key, candidate.number);
    return candidate.number;
}

FontManager::FontManager() : impl_(std::make_unique<Impl>()) {
    // Done here so that a FreeType failure shows when the manager is made. The exception leaves
    // the static in instance() unmade, and the next call tries again.
    freeTypeLibrary();
}

FontManager::~FontManager() {
    // Typefaces hold FreeType faces only, which need nothing of fontconfig: hand its memory back.
    const bool fontconfigReady = impl_->fontconfigReady;
    // The sorted sets and the private configuration must be destroyed while fontconfig is still
    // up, so this comes before FcFini.
    impl_.reset();
    if (fontconfigReady) {
        FcFini();
    }
}

FontManager& FontManager::instance() {
    static FontManager manager;
    return manager;
}

void* FontManager::freeTypeLibrary() {
    // The static's initializer runs once even when several threads arrive together, so no lock is
    // needed.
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
    const std::lock_guard lock(impl_->mutex);
    // Called for its setup only: it also marks fontconfig as ready, which makes the destructor
    // shut it down.
    impl_->config();
    ConfigHandle config(FcConfigCreate());
    for (const std::string& file : files) {
        FcConfigAppFontAddFile(config.get(), reinterpret_cast<const FcChar8*>(file.c_str()));
    }
    // Drops the sorted sets made from the old configuration before that configuration itself is
    // released by the assignment below.
    impl_->setChanged();
    impl_->privateConfig = std::move(config);
}

void FontManager::useSystemFonts() {
    const std::lock_guard lock(impl_->mutex);
    impl_->setChanged();
    impl_->privateConfig.reset();
}

std::vector<FontManager::StyleEntry> FontManager::styleSet(std::string_view family) const {
    const std::lock_guard lock(impl_->mutex);
    // An empty pattern lists all faces. The family is compared below instead of being put in the
    // pattern, because fontconfig ignores case when it matches names.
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
        // A face can carry several family names, for instance in different languages, and one
        // equal name is enough. The lookup stops matching after the last name, which ends the
        // loop.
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
    const std::lock_guard lock(impl_->mutex);
    if (impl_->defaultMade) {
        return impl_->defaultFace;
    }
    // Set before the search, so a set without a default face is searched once and gives null from
    // then on.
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
        // The mutex is held here and must not be locked a second time by the same thread;
        // makeFromFile takes no lock.
        impl_->defaultFace = makeFromFile(file, index);
    }
    return impl_->defaultFace;
}

FontManager::Fallback FontManager::fallbackFor(char32_t c, FontStyle style) {
    const std::lock_guard lock(impl_->mutex);
    const std::uint32_t styleKey = keyOf(style);
    const std::uint64_t styled = std::uint64_t(styleKey) << 32;
    // U+0416 shifted by 7 is 8, the range U+0400 to U+047F. The first request for a range creates
    // its empty list, and the reference is used again below to add to it.
    std::vector<std::uint32_t>& inRange = impl_->rangeFaces[styled | (std::uint32_t(c) >> kRangeShift)];
    // These faces come before the style's order of preference, so neighbouring characters tend to
    // stay in one face even where a preferred face also has the later one.
    for (const std::uint32_t number : inRange) {
        if (const GlyphId glyph = impl_->fallbackFaces[number - 1]->glyphForChar(c); glyph != 0) {
            return {number, glyph};
        }
    }
    if (impl_->missing.count(styled | std::uint32_t(c)) != 0) {
        return {};
    }
    Impl::Sorted& sorted = impl_->sortedFor(style, styleKey);
    for (Impl::Candidate& candidate : sorted.candidates) {
        // A cheap test on fontconfig's data that avoids opening files which do not claim the
        // character.
        if (!FcCharSetHasChar(candidate.charset, FcChar32(c))) {
            continue;
        }
        // fontconfig's map and the face's own may disagree (a glyph id past 16 bits, say).
        const std::uint32_t number = impl_->numberOf(candidate);
        // Reads fallbackFaces directly because fallbackFace would lock the mutex again. Glyph 0,
        // from an unusable file or an unmapped character, moves the search on to the next
        // candidate.
        const GlyphId glyph = number != 0 ? impl_->fallbackFaces[number - 1]->glyphForChar(c) : 0;
        if (glyph != 0) {
            if (std::find(inRange.begin(), inRange.end(), number) == inRange.end()) {
                inRange.push_back(number);
            }
            return {number, glyph};
        }
    }
    // Bounds the memory that text full of unsupported characters can take. Forgetting costs only a
    // repeated search and does not change an answer.
    if (impl_->missing.size() >= kMaxMissing) {
        impl_->missing.clear();
    }
    impl_->missing.insert(styled | std::uint32_t(c));
    return {};
}

std::shared_ptr<const Typeface> FontManager::fallbackFace(std::uint32_t number) const {
    const std::lock_guard lock(impl_->mutex);
    // Number 0 is ruled out first, since subtracting 1 from it would wrap around to a huge index.
    return number >= 1 && number <= impl_->fallbackFaces.size() ? impl_->fallbackFaces[number - 1] : nullptr;
}

}  // namespace qm::gfx
