/*
 * Keeps one process-wide theme in a function-local static and rebuilds the parts derived from its
 * colours whenever they are applied. loadColorTheme copies the current colours, lets the file
 * override them key by key, and hands the result to applyColorTheme, which stores the colours,
 * derives the disabled matrix and merges fresh root styles. The getters return references into
 * that static, so a reference taken earlier shows later changes. Nothing here locks the state.
 */
#include "ui/core/color_theme.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <charconv>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/posix/small_file_reader.h"
#include "sdk/src/common/util/bounded_json.h"
#include "sdk/src/common/util/color.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "ui/core/color_theme_file_switch.h"
#include "ui/core/style_tags.h"

namespace qm {

namespace pt = boost::property_tree;

namespace {

// The member order matters: disabledMatrix is initialised from colors, so colors has to be
// declared before it.
struct ThemeState {
    ThemeColors colors;
    gfx::ColorMatrix disabledMatrix = makeDisabledColorMatrix(colors);
    StyleCollection root;
};

ThemeState& state() {
    static ThemeState theme;
    return theme;
}

// The parsed file, or nothing when it is missing, unreadable, too large or not valid JSON.
std::optional<pt::ptree> readThemeDocument(const boost::filesystem::path& path) {
    try {
        const std::string bytes = readSmallFile(path, kMaxColorThemeFileSize);
        return readBoundedJson(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

int hexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// A signed 32-bit integer read with base 16 as the C library reads one: leading blanks, a sign and a
// "0x" prefix are taken and the number ends at the first character that is no hex digit. Nothing
// when no digit leads or the number leaves the 32-bit range.
std::optional<std::int32_t> parseHexInt32(std::wstring_view text) {
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) {
        negative = text[at] == L'-';
        ++at;
    }
    // "0x" counts as a prefix only when a hex digit follows; otherwise the "0" is the number.
    if (at + 2 < text.size() && text[at] == L'0' && (text[at + 1] == L'x' || text[at + 1] == L'X') &&
        hexDigit(text[at + 2]) >= 0)
        at += 2;
    if (at >= text.size() || hexDigit(text[at]) < 0)
        return std::nullopt;
    // 2^31, one past the largest positive value. The magnitude may reach it because -80000000 in
    // hex is the smallest 32-bit integer; without the minus sign the same digits are refused after
    // the loop.
    constexpr std::int64_t kLimit = std::int64_t(1) << 31;
    std::int64_t magnitude = 0;
    for (; at < text.size() && hexDigit(text[at]) >= 0; ++at) {
        magnitude = magnitude * 16 + hexDigit(text[at]);
        // Checked after each digit, so the 64-bit magnitude cannot overflow however long the text
        // is.
        if (magnitude > kLimit)
            return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value >= kLimit)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Takes the whole piece or nothing: "0.5" parses, while "0.5x" fails because from_chars stops
// before the end. A leading plus sign is refused as well, and the decimal point does not depend on
// the locale.
std::optional<float> parseFloat(std::wstring_view piece) {
    std::string narrow;
    for (const wchar_t c : piece) {
        // Only printable ASCII passes, so the cast to char below cannot turn a wide character into
        // a different one.
        if (c < 0x21 || c > 0x7E)
            return std::nullopt;
        narrow.push_back(static_cast<char>(c));
    }
    float value = 0;
    const char* end = narrow.data() + narrow.size();
    const auto [stop, error] = std::from_chars(narrow.data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// Splits at spaces only and trims other blanks off the ends of each piece. Runs of spaces give
// empty pieces, which are skipped, but a tab between two numbers leaves them in one piece that
// parseFloat refuses.
std::optional<gfx::Color> parseHsl(std::wstring_view rest) {
    std::vector<float> numbers;
    std::size_t at = 0;
    // The last piece sets at to size + 1, which ends the loop. For "0 1 0.5", seven characters
    // long, at goes 0, 2, 4 and then 8.
    while (at <= rest.size()) {
        std::size_t stop = rest.find(L' ', at);
        if (stop == std::wstring_view::npos)
            stop = rest.size();
        std::wstring_view piece = rest.substr(at, stop - at);
        while (!piece.empty() && isBlank(piece.front()))
            piece.remove_prefix(1);
        while (!piece.empty() && isBlank(piece.back()))
            piece.remove_suffix(1);
        if (!piece.empty()) {
            const std::optional<float> number = parseFloat(piece);
            if (!number)
                return std::nullopt;
            numbers.push_back(*number);
        }
        at = stop + 1;
    }
    if (numbers.size() != 3)
        return std::nullopt;
    return colorFromRgbFloats(colorFromHsl(numbers[0], numbers[1], numbers[2]));
}

// The typeface and text metrics are fixed; the colours and the matrix come from the arguments.
StyleCollection makeRootStyles(const ThemeColors& colors, const gfx::ColorMatrix& disabledMatrix) {
    return StyleCollection()
        .with<styles::TextTypeFace>(L"Sans")
        .with<styles::TextWeight>(1)
        .with<styles::TextSize>(12)
        .with<styles::TextBaseLine>(12)
        .with<styles::TextCapLine>(4)
        .with<styles::TextLineHeight>(15)
        .with<styles::ForegroundColor>(colors.foreground)
        .with<styles::TextColor>(colors.text)
        .with<styles::WindowBackgroundColor>(colors.window_background)
        .with<styles::MainBackgroundColor>(colors.main_background)
        .with<styles::PanelBackgroundColor>(colors.panel_background)
        .with<styles::ControlBackgroundColor>(colors.control_background)
        .with<styles::ActiveColor>(colors.active)
        .with<styles::PassiveColor>(colors.passive)
        .with<styles::EncoderColor>(colors.encoder)
        .with<styles::HandleColor>(colors.handle)
        .with<styles::AlertColor>(colors.alert)
        .with<styles::DisabledColorMatrix>(disabledMatrix);
}

}  // namespace

const ThemeColors& themeColors() {
    return state().colors;
}

const gfx::ColorMatrix& disabledColorMatrix() {
    return state().disabledMatrix;
}

const StyleCollection& rootStyles() {
    return state().root;
}

void loadColorTheme() {
    // Working on a copy means that a key which is absent or does not parse keeps its current
    // colour, and the shared state changes only in applyColorTheme.
    ThemeColors colors = state().colors;
    if (isColorThemeFileEnabled()) {
        if (const std::optional<pt::ptree> document =
                readThemeDocument(Paths::get().dataFolder / "colors.conf")) {
            for (const ThemeColorKey& entry : kThemeColorKeys) {
                parseThemeColor(*document, entry.key, colors.*entry.member);
            }
        }
    }
    // Runs even when no file was read, because this is what fills rootStyles.
    applyColorTheme(colors);
}

void applyColorTheme(const ThemeColors& colors) {
    ThemeState& theme = state();
    theme.colors = colors;
    // The matrix has to be renewed before the root styles are built, since they carry it as
    // DisabledColorMatrix.
    theme.disabledMatrix = makeDisabledColorMatrix(colors);
    theme.root.merge(makeRootStyles(theme.colors, theme.disabledMatrix));
}

void parseThemeColor(const pt::ptree& document, std::string_view key, gfx::Color& color) {
    // Looks at the document's direct children only and takes the key literally, so a dot in it
    // does not descend into nested objects.
    const auto found = document.find(std::string(key));
    if (found == document.not_found())
        return;
    const std::wstring text = utf8ToWide(found->second.data());
    if (text.empty())
        return;
    constexpr std::wstring_view kHslPrefix = L"hsl ";
    if (text.starts_with(kHslPrefix)) {
        if (const std::optional<gfx::Color> parsed =
                parseHsl(std::wstring_view(text).substr(kHslPrefix.size())))
            color = *parsed;
        // A malformed "hsl" value stops here with color unchanged and is not tried as hex.
        return;
    }
    // "336699" parses to 0x00336699 and becomes 0xFF336699. "#336699" leaves color alone, because
    // no digit leads.
    if (const std::optional<std::int32_t> parsed = parseHexInt32(text))
        color = static_cast<gfx::Color>(*parsed) | 0xFF000000u;
}

}  // namespace qm
