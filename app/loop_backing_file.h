// The file behind a loop device: the disk image whose blocks the device serves, as sysfs names it.
#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>

namespace qm {

// The sysfs folder of block devices by number.
inline constexpr const char* kSysDevBlockFolder = "/sys/dev/block";

// The backing file of block device MAJOR:MINOR below sysDevBlock: its "loop/backing_file", or for a
// partition of a loop device (such as loop0p1) its parent device's. Nothing for any other device,
// or when sysfs cannot be read.
std::optional<boost::filesystem::path> loopBackingFile(const boost::filesystem::path& sysDevBlock,
                                                       unsigned major, unsigned minor);

}  // namespace qm
