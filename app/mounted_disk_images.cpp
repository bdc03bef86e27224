/*
 * Joins the mount table with sysfs: each mount's device number is looked up with loopBackingFile,
 * and mounts of the same file are gathered into one MountedDiskImage. Mounts without a backing
 * file are passed over.
 */
#include "app/mounted_disk_images.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "app/loop_backing_file.h"
#include "app/mount_info.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace fs = boost::filesystem;

// An empty list means that the table was read and holds no disk image; only a table that could not
// be opened gives nothing.
std::optional<std::vector<MountedDiskImage>> readMountedDiskImages(const fs::path& mountInfoFile,
                                                                   const fs::path& sysDevBlock) {
    std::ifstream in(mountInfoFile.string());
    if (!in) {
        const int error = errno;
        logWarning(L"Could not read the mount table '" + utf8ToWide(mountInfoFile.string()) + L"': " +
                   utf8ToWide(std::strerror(error)));
        return std::nullopt;
    }
    std::vector<MountedDiskImage> images;
    for (const MountInfoEntry& entry : readMountInfo(in)) {
        const std::optional<fs::path> image = loopBackingFile(sysDevBlock, entry.major, entry.minor);
        if (!image)
            continue;
        // Grouped by path, not by device: two partitions of one image have different numbers but
        // the same file, and give one entry with two mount points.
        auto found = std::find_if(images.begin(), images.end(),
                                  [&](const MountedDiskImage& known) { return known.imagePath == *image; });
        // Inserting may move the vector's elements, so found is taken anew from insert.
        if (found == images.end())
            found = images.insert(images.end(), MountedDiskImage{*image, {}});
        found->mountPoints.push_back(entry.mountPoint);
    }
    return images;
}

MountedDiskImageSource systemMountedDiskImages() {
    // The table is read at each call of the returned function, so later mounts are seen.
    return [] { return readMountedDiskImages(kMountInfoFile, kSysDevBlockFolder); };
}

}  // namespace qm
