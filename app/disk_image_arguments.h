// The disk-image words: when the installer runs from a mounted disk image, the words of the image's
// file name are added to its arguments, so an image named with an "(affiliate)" or "[install id]"
// word passes it on as if it had been typed on the command line.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/mounted_disk_images.h"

namespace qm {

// The special edition's image, recognised by name even when the bundle was copied out of it.
inline constexpr std::string_view kSpecialEditionImageName = "Quillmarsh Installer (vq).dmg";

// Logs "Module path: " + bundle and "Mount point: " + its parent folder, then returns the words of
// the image that findMountedDiskImage finds for that folder; none when it finds none.
std::vector<std::wstring> addDiskImageArguments(const boost::filesystem::path& bundle,
                                                const MountedDiskImageSource& images);
// The same for the running bundle (Paths) and the real mount table.
std::vector<std::wstring> addDiskImageArguments();

// The image mounted at mountPoint (compared element by element). Otherwise logs "Installer not run
// from a mount from what we can tell.", then each image path in double quotes, and returns the first
// image named kSpecialEditionImageName (logging "Found mounted VQ DMG. Assuming we run from it.").
// Empty when there is none, when mountPoint is empty, or when the images cannot be listed.
boost::filesystem::path findMountedDiskImage(const boost::filesystem::path& mountPoint,
                                             const MountedDiskImageSource& images);

// The image's file name without its last extension, split at blanks without empty words. A word
// that begins with "-" is dropped with a warning: only "(affiliate)" and "[install id]" words are
// meant to come from an image name, never options.
std::vector<std::wstring> diskImageWords(const boost::filesystem::path& image);

}  // namespace qm
