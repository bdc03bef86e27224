/*
 * Derives extra arguments from the name of the disk image the installer runs from. The bundle's
 * parent folder is taken as the mount point, the list of mounted images is searched for it, and
 * the name of the image found is split into words. An empty path stands for "no image" between
 * these steps and leads to an empty word list.
 */
#include "app/disk_image_arguments.h"

#include "app/argument_log_text.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/string_utils.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace fs = boost::filesystem;
namespace {

// The elements of a path without the "." ones, so "/a/b/" and "/a//b" equal "/a/b".
std::vector<std::string> elementsOf(const fs::path& path) {
    std::vector<std::string> elements;
    for (const fs::path& element : path) {
        const std::string text = element.string();
        if (text != ".")
            elements.push_back(text);
    }
    return elements;
}

std::wstring wide(const fs::path& path) {
    return utf8ToWide(path.string());
}

}  // namespace

std::vector<std::wstring> addDiskImageArguments(const fs::path& bundle,
                                                const MountedDiskImageSource& images) {
    logInfo(L"Module path: " + loggablePath(wide(bundle)));
    const fs::path mountPoint = bundle.parent_path();
    logInfo(L"Mount point: " + loggablePath(wide(mountPoint)));
    const fs::path image = findMountedDiskImage(mountPoint, images);
    if (image.empty())
        return {};
    return diskImageWords(image);
}

std::vector<std::wstring> addDiskImageArguments() {
    return addDiskImageArguments(Paths::get().appBundle, systemMountedDiskImages());
}

fs::path findMountedDiskImage(const fs::path& mountPoint, const MountedDiskImageSource& images) {
    if (mountPoint.empty())
        return {};
    // A source that holds no function is treated like one that could not list the images. An empty
    // list is different: it passes on to the log line below.
    const std::optional<std::vector<MountedDiskImage>> mounted = images ? images() : std::nullopt;
    if (!mounted)
        return {};
    const std::vector<std::string> wanted = elementsOf(mountPoint);
    // All mount points are compared before any name is looked at, so a real mount wins over the
    // special edition's name.
    for (const MountedDiskImage& image : *mounted) {
        for (const fs::path& point : image.mountPoints) {
            if (elementsOf(point) == wanted)
                return image.imagePath;
        }
    }
    logInfo(L"Installer not run from a mount from what we can tell.");
    for (const MountedDiskImage& image : *mounted) {
        logInfo(L"\"" + loggablePath(wide(image.imagePath)) + L"\"");
        // Only the file name is compared, so the image's folder does not matter. The search stops
        // at the first match, and images after it are not logged.
        if (image.imagePath.filename() == fs::path(std::string(kSpecialEditionImageName))) {
            logInfo(L"Found mounted VQ DMG. Assuming we run from it.");
            return image.imagePath;
        }
    }
    return {};
}

std::vector<std::wstring> diskImageWords(const fs::path& image) {
    std::vector<std::wstring> words;
    // stem() removes the extension first, so "Quillmarsh Installer (vq).dmg" gives "Quillmarsh",
    // "Installer" and "(vq)". Plain words are passed on as well.
    for (std::wstring& word : split(wide(image.filename().stem()), L' ', false, true)) {
        if (startsWith(word, L"-")) {
            logWarning(L"Ignoring a word of the disk image name that looks like an option: \"" +
                       loggableArgument(word) + L"\"");
            continue;
        }
        // The word can be moved out because the split result is a temporary that only this loop
        // uses.
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace qm
