// The colour theme in force: the theme colours, the disabled colour matrix and the root style
// collection, loaded once at start-up and only read afterwards (main thread).
#pragma once

#include <boost/property_tree/ptree_fwd.hpp>
#include <cstddef>
#include <string_view>

#include "ui/core/style_collection.h"
#include "ui/core/theme_colors.h"
#include "ui/gfx/color.h"
#include "ui/gfx/color_matrix.h"

namespace qm {

// The largest "colors.conf" that is read; a larger one counts as invalid.
inline constexpr std::size_t kMaxColorThemeFileSize = 1024 * 1024;

const ThemeColors& themeColors();
const gfx::ColorMatrix& disabledColorMatrix();
// Empty until the theme is loaded; then the typeface, text metrics and colours a tree starts from.
const StyleCollection& rootStyles();

// Replaces the theme colours from "colors.conf" in the data folder when the theme file switch is on
// (a missing, unreadable, oversized or malformed file changes nothing), then applies them.
void loadColorTheme();

// Makes colors the theme colours, derives the disabled matrix from them and merges the root styles
// built from them into rootStyles.
void applyColorTheme(const ThemeColors& colors);

// Replaces color with the document's value for key: six or eight hexadecimal digits (alpha forced
// opaque) or "hsl H S L" (hue in turns). Anything else leaves it; never throws.
void parseThemeColor(const boost::property_tree::ptree& document, std::string_view key, gfx::Color& color);

}  // namespace qm
