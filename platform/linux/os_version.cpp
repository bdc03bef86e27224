/*
 * Reads the system's os-release text and picks single values out of it, as a display name or as a
 * three-part version number. The text is read afresh for each query and nothing is cached. A
 * failure at any step carries no error: it travels on as empty text and ends as an empty name or a
 * version of zeros.
 */
#include "platform/linux/os_version.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

// os-release is a few hundred bytes; never read more than this.
constexpr std::size_t kOsReleaseLimit = 64 * 1024;

std::string readOsRelease() {
    // The second path is tried only when the first cannot be opened; a first file that opens but
    // is empty still ends the search.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            continue;
        std::string text(kOsReleaseLimit, '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        // A shorter file ends the read early, so the buffer is cut to the bytes that arrived;
        // otherwise the text would end in NULs.
        text.resize(static_cast<std::size_t>(in.gcount()));
        return text;
    }
    return {};
}

std::string unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        const char quote = value.front();
        value = value.substr(1, value.size() - 2);
        std::string result;
        for (std::size_t i = 0; i < value.size(); ++i) {
            // Backslash escapes count only inside double quotes: "a\"b" gives a"b, while single
            // quotes keep the backslash. A backslash in last place is kept.
            if (quote == '"' && value[i] == '\\' && i + 1 < value.size())
                ++i;
            result.push_back(value[i]);
        }
        return result;
    }
    return std::string(value);
}

}  // namespace

std::string osReleaseValue(std::string_view osReleaseText, std::string_view key) {
    std::istringstream lines{std::string(osReleaseText)};
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t equals = line.find('=');
        // The whole name before the first '=' must match, so NAME does not find PRETTY_NAME. The
        // first matching line wins.
        if (equals == std::string::npos || std::string_view(line).substr(0, equals) != key)
            continue;
        return unquote(std::string_view(line).substr(equals + 1));
    }
    return {};
}

OSVersion parseOSVersion(std::string_view text) {
    int parts[3] = {0, 0, 0};
    std::size_t pos = 0;
    // Parts not reached stay 0: "22.04" gives 22, 4, 0, and "12" stops after its first part for
    // want of a dot.
    for (int& part : parts) {
        if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos])))
            break;
        long value = 0;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
            if (value < 1'000'000'000)
                value = value * 10 + (text[pos] - '0');
            ++pos;
        }
        part = static_cast<int>(value);
        if (pos >= text.size() || text[pos] != '.')
            break;
        ++pos;
    }
    return {parts[0], parts[1], parts[2]};
}

std::wstring osVersionString() {
    const std::string text = readOsRelease();
    std::string name = osReleaseValue(text, "PRETTY_NAME");
    if (name.empty())
        name = osReleaseValue(text, "NAME");
    return utf8ToWide(name);
}

OSVersion osVersion() {
    return parseOSVersion(osReleaseValue(readOsRelease(), "VERSION_ID"));
}

}  // namespace qm
