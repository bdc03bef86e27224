#include "engine/relax_exclusions.h"

#include <sys/stat.h>

#include <array>
#include <string>

#include "engine/private_folder_rule.h"
#include "engine/staged_folder.h"
#include "net/cache_path.h"

namespace qm {
namespace {

bool isProtectedName(std::string_view name) {
    static constexpr std::array<std::string_view, 7> kNames = {
        "session",
        "server.txt",
        "installer.update",
        "installer.update.part",
        "installer.update.meta",
        "installer.old",
        kUpdaterStagingFolderName,
    };
    for (const std::string_view protectedName : kNames) {
        if (name == protectedName) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool isLeftAloneByRelax(const boost::filesystem::path& relaxedFolder, const boost::filesystem::path& path,
                        int entry, bool isFolder, std::optional<uid_t> servedUser) {
    if (!isFolder) {
        // The walk names each entry by appending to the folder it started from, so a prefix of the
        // text is a prefix of the path.
        const std::string cache = (relaxedFolder / std::string(kDownloadCacheFolderName)).string() + "/";
        if (path.string().compare(0, cache.size(), cache) == 0) {
            return true;
        }
    }
    if (isProtectedName(path.filename().string())) {
        return true;
    }
    if (!isFolder) {
        return false;
    }
    // A run's private folder, under whatever name another account gave it, and all it holds (a copy
    // being installed, or one set aside) keep the modes that run gives them. The folder asked for is
    // opened whatever its mode. What cannot be told is left as it is.
    struct stat st {};
    if (path != relaxedFolder && (::fstat(entry, &st) != 0 || isPrivateFolder(st, servedUser))) {
        return true;
    }
    // Another account's install under way in the shared folder: its private folder is its own. Known by
    // its name only where that can do no harm: what is left closed stays closed.
    if (path != relaxedFolder && (st.st_mode & 077) == 0 && isStagingName(path.filename().string())) {
        return true;
    }
    // Looked up from the entry itself, not by its path: a deep tree costs no more per entry. Following
    // links here only ever leaves more alone.
    return ::fstatat(entry, "Contents/Info.plist", &st, 0) == 0;
}

}  // namespace qm
