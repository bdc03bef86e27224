#include "engine/relax_exclusions.h"

#include <sys/stat.h>

#include <array>

namespace qm {

bool isLeftAloneByRelax(const boost::filesystem::path& path) {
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

}  // namespace qm
