// The disk images mounted on this machine: every loop device in this process's mount table with the
// file it serves and the folders it is mounted on. The list the disk-image words are looked up in;
// tests hand in their own through MountedDiskImageSource.
#pragma once

#include <boost/filesystem/path.hpp>
#include <functional>
#include <optional>
#include <vector>

namespace qm {

struct MountedDiskImage {
    boost::filesystem::path imagePath;
    // In mount-table order; an image mounted twice (or through two partitions) has several.
    std::vector<boost::filesystem::path> mountPoints;
};

// Nothing when the mount table cannot be read.
using MountedDiskImageSource = std::function<std::optional<std::vector<MountedDiskImage>>()>;

inline constexpr const char* kMountInfoFile = "/proc/self/mountinfo";

// The images of mountInfoFile whose device has a loop backing file below sysDevBlock, in order of
// their first mount. When mountInfoFile cannot be opened: one warning and nothing.
std::optional<std::vector<MountedDiskImage>> readMountedDiskImages(
    const boost::filesystem::path& mountInfoFile, const boost::filesystem::path& sysDevBlock);

// readMountedDiskImages of this process's mount table and the real sysfs.
MountedDiskImageSource systemMountedDiskImages();

}  // namespace qm
