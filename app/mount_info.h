// The mount table of this process as /proc/self/mountinfo lists it: for each mount, the device it
// comes from and the folder it is mounted on.
#pragma once

#include <boost/filesystem/path.hpp>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct MountInfoEntry {
    unsigned major = 0;
    unsigned minor = 0;
    // Decoded: "\040" and the other octal escapes are turned back into their bytes.
    boost::filesystem::path mountPoint;
};

// Lines longer than this are skipped rather than read into memory.
inline constexpr std::size_t kMaxMountInfoLine = 64 * 1024;

// The field with every backslash and three octal digits turned into that byte; other text unchanged.
std::string decodeMountInfoEscapes(std::string_view field);

// One line: "ID PARENT MAJOR:MINOR ROOT MOUNTPOINT ...". Nothing for a line that does not read so.
std::optional<MountInfoEntry> parseMountInfoLine(std::string_view line);

// Every line that reads, in order.
std::vector<MountInfoEntry> readMountInfo(std::istream& in);

}  // namespace qm
