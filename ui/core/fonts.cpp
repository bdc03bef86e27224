#include "ui/core/fonts.h"

#include <cstdlib>
#include <forward_list>
#include <map>
#include <string_view>

#include "sdk/src/common/util/resource.h"
#include "sdk/src/common/util/utf.h"
#include "ui/core/images.h"
#include "ui/gfx/font_manager.h"

namespace qm {

namespace {

using gfx::FontStyle;

struct TypefaceEntry {
    std::wstring key;
    std::shared_ptr<const gfx::Typeface> typeface;
};

struct TypefaceCache {
    // Newest first.
    std::forward_list<TypefaceEntry> entries;
    // The font files' bytes, read once and shared by every typeface made from the same file while
    // one lives. Typefaces own their bytes, which stay out of the resource cache: a font file is
    // some hundred kilobytes, and the cache would keep a second copy for the whole run.
    std::map<std::wstring, std::weak_ptr<const std::string>> fileBytes;
};

TypefaceCache& typefaceCache() {
    static TypefaceCache cache;
    return cache;
}

const wchar_t* slantLetter(FontStyle::Slant slant) {
    switch (slant) {
        case FontStyle::Slant::Upright:
            return L"n";
        case FontStyle::Slant::Italic:
            return L"i";
        case FontStyle::Slant::Oblique:
            return L"o";
    }
    return L"";
}

// The bundle's Roboto file for a weight and slant; there is no light face.
std::wstring sansFile(FontStyle style) {
    const bool bold = style.weight > 400;
    const bool italic = style.slant != FontStyle::Slant::Upright;
    std::wstring name = bold ? (italic ? L"Roboto-BoldItalic" : L"Roboto-Bold")
                             : (italic ? L"Roboto-Italic" : L"Roboto-Regular");
    return L"fonts/" + name + L".ttf";
}

std::shared_ptr<const std::string> sharedBytes(const std::wstring& file) {
    auto& held = typefaceCache().fileBytes[file];
    if (auto bytes = held.lock()) {
        return bytes;
    }
    auto bytes = std::make_shared<const std::string>(Resource::read(file));
    held = bytes;
    return bytes;
}

// The family's style nearest to the request: width and weight distance, a slant mismatch counting
// more than any distance; ties go to the first face of the set. Null for a family the set lacks.
std::shared_ptr<const gfx::Typeface> nearestSystemStyle(gfx::FontManager& manager, const std::string& family,
                                                        FontStyle style) {
    const auto set = manager.styleSet(family);
    const gfx::FontManager::StyleEntry* best = nullptr;
    int bestScore = 0;
    for (const auto& entry : set) {
        const int score = std::abs(entry.style.width - style.width) +
                          std::abs(entry.style.weight - style.weight) +
                          (entry.style.slant != style.slant ? 10000 : 0);
        if (!best || score < bestScore) {
            best = &entry;
            bestScore = score;
        }
    }
    return best ? manager.makeFromFile(best->file, best->index) : nullptr;
}

}  // namespace

void Fonts::init() {
    gfx::FontManager::instance();
}

void Fonts::freeAll() {
    Images::freeAll();
    auto& cache = typefaceCache();
    cache.entries.clear();
    cache.fileBytes.clear();
}

std::wstring Fonts::cacheKey(const std::wstring& family, FontStyle style) {
    return family + L"_" + slantLetter(style.slant) + L"_" + std::to_wstring(style.width) + L"_" +
           std::to_wstring(style.weight);
}

void Fonts::insert(const std::wstring& family, FontStyle style, std::shared_ptr<const gfx::Typeface> face) {
    auto& cache = typefaceCache();
    const std::wstring key = cacheKey(family, style);
    cache.entries.remove_if([&](const TypefaceEntry& entry) { return entry.key == key; });
    cache.entries.push_front({key, std::move(face)});
}

std::shared_ptr<const gfx::Typeface> Fonts::typeface(const std::wstring& family, FontStyle style) {
    auto& cache = typefaceCache();
    const std::wstring key = cacheKey(family, style);
    for (const TypefaceEntry& entry : cache.entries) {
        if (entry.key == key) {
            return entry.typeface;
        }
    }
    const std::string utf8 = wideToUtf8(family);
    gfx::FontManager& manager = gfx::FontManager::instance();

    std::wstring file;
    if (family == L"Sans") {
        file = sansFile(style);
    } else if (utf8.size() >= 4 && std::string_view(utf8).substr(utf8.size() - 4) == ".ttf") {
        file = family;
    }

    std::shared_ptr<const gfx::Typeface> made;
    bool fromFile = false;
    if (!file.empty()) {
        auto bytes = sharedBytes(file);
        if (!bytes->empty()) {
            // Unreadable bytes give an empty typeface, cached like any other result.
            made = manager.makeFromData(std::move(bytes), 0);
            fromFile = true;
        }
    }
    if (!fromFile) {
        made = nearestSystemStyle(manager, utf8, style);
        if (!made) {
            made = manager.defaultTypeface();
        }
    }
    cache.entries.push_front({key, made});
    return made;
}

}  // namespace qm
