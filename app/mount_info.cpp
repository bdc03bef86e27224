/*
 * Turns the text of a mount table into entries, line by line. readMountInfo cuts the stream into
 * lines of bounded length, parseMountInfoLine picks the fields by position, and
 * decodeMountInfoEscapes restores the mount point. Decoding has to follow the splitting, because a
 * blank inside a path is written as an escape and would otherwise end the field. The views passed
 * around point into the line buffer, while a finished entry owns its path and outlives the next
 * read.
 */
#include "app/mount_info.h"

#include <charconv>
#include <limits>
#include <vector>

namespace qm {
namespace {

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// The next field separated by blanks; empty at the end of the line.
std::string_view nextField(std::string_view& rest) {
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    // The view is moved past what was read, so successive calls walk the line. For " 8:1 /" the
    // field is "8:1" and " /" remains.
    rest.remove_prefix(start);
    const std::size_t end = rest.find(' ');
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return field;
}

bool parseNumber(std::string_view text, unsigned& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "7x" stops early, and a number too large for unsigned gives
    // an error.
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::string decodeMountInfoEscapes(std::string_view field) {
    std::string decoded;
    decoded.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Needs three digits after the backslash within the field, so a backslash near the end
        // stays as it is.
        if (field[i] == '\\' && i + 3 < field.size() && isOctalDigit(field[i + 1]) &&
            isOctalDigit(field[i + 2]) && isOctalDigit(field[i + 3])) {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. "\777" would give 511, which is no
            // byte, so its text is kept.
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value <= 0xFF) {
                decoded += static_cast<char>(value);
                // With the loop's own step this passes all four characters, so a decoded backslash
                // ("\134") cannot start another escape.
                i += 3;
                continue;
            }
        }
        decoded += field[i];
    }
    return decoded;
}

std::optional<MountInfoEntry> parseMountInfoLine(std::string_view line) {
    std::string_view rest = line;
    nextField(rest);  // mount id
    nextField(rest);  // parent id
    const std::string_view device = nextField(rest);
    nextField(rest);  // root of the mount within its file system
    const std::string_view mountPoint = nextField(rest);
    // Fields are read in order, so an empty mount point means that the line ended too soon.
    if (mountPoint.empty())
        return std::nullopt;
    const std::size_t colon = device.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    MountInfoEntry entry;
    if (!parseNumber(device.substr(0, colon), entry.major) ||
        !parseNumber(device.substr(colon + 1), entry.minor))
        return std::nullopt;
    entry.mountPoint = decodeMountInfoEscapes(mountPoint);
    return entry;
}

std::vector<MountInfoEntry> readMountInfo(std::istream& in) {
    std::vector<MountInfoEntry> entries;
    // One more than the limit, for the null character that getline adds.
    std::vector<char> buffer(kMaxMountInfoLine + 1);
    // An overlong line sets the fail bit but has read characters, so gcount keeps the loop going.
    // At the end of the input nothing is read and the loop stops.
    while (in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        if (in.fail() && !in.eof()) {
            // The line did not fit: skip the rest of it.
            in.clear();
            // Works only after clear(), since a failed stream would skip nothing. The rest of the
            // line must go, or it would be read as a line of its own.
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        const std::string_view line(buffer.data());
        if (auto entry = parseMountInfoLine(line))
            entries.push_back(std::move(*entry));
        // A last line without a line feed has been handled by now.
        if (in.eof())
            break;
    }
    return entries;
}

}  // namespace qm
