#include "engine/relax_exclusions.h"

#include <sys/stat.h>

#include <array>
#include <string>

#include "net/cache_path.h"

namespace qm {
namespace {

bool isProtectedOrBundle(const boost::filesystem::path& path) {
    static constexpr std::array<std::string_view, 7> kNames = {
        "session",
        "server.txt",
        "installer.update",
        "installer.update.part",
        "installer.update.meta",
        "installer.old",
        kUpdaterStagingFolderName,
    };
    const std::string name = path.filename().string();
    for (const std::string_view protectedName : kNames) {
        if (name == protectedName) {
            return true;
        }
    }
    // Following links here only ever leaves more alone.
    struct stat st {};
    return ::stat((path / "Contents" / "Info.plist").c_str(), &st) == 0;
}

}  // namespace

bool isLeftAloneByRelax(const boost::filesystem::path& relaxedFolder, const boost::filesystem::path& path,
                        bool isFolder) {
    if (!isFolder) {
        // The walk names each entry by appending to the folder it started from, so a prefix of the
        // text is a prefix of the path.
        const std::string cache = (relaxedFolder / std::string(kDownloadCacheFolderName)).string() + "/";
        if (path.string().compare(0, cache.size(), cache) == 0) {
            return true;
        }
    }
    return isProtectedOrBundle(path);
}

}  // namespace qm
