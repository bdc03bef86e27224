/*
 * Decides whether an installer bundle may be used and reads its version. Each level is opened
 * relative to the descriptor of the level above, then the property list is parsed and the launch
 * target checked. The problem text carries the verdict throughout: the result counts as trusted
 * exactly when it is empty, so each early return leaves a reason in it.
 */
#include "app/installed_copy_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

#include "platform/linux/bundle_executable_path.h"
#include "platform/linux/bundle_info.h"
#include "platform/linux/launch_target_check.h"
#include "platform/linux/posix/read_descriptor.h"
#include "platform/linux/trusted_file.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

// An Info.plist is a few kilobytes.
constexpr std::size_t kMaxInfoPlistSize = 1024 * 1024;

// The whole file behind fd, or nothing when it is larger than the cap or cannot be read.
bool readCapped(int fd, std::string& bytes) {
    return readDescriptor(fd, kMaxInfoPlistSize, bytes) == 0;
}

}  // namespace

InstalledCopyCheck checkInstalledCopy(const boost::filesystem::path& bundle) {
    InstalledCopyCheck check;
    try {
        const UniqueFd bundleFd = openTrusted(AT_FDCWD, bundle, TrustedKind::Folder, check.problem);
        if (!bundleFd) {
            return check;
        }
        const UniqueFd contentsFd =
            openTrusted(bundleFd.get(), "Contents", TrustedKind::Folder, check.problem);
        if (!contentsFd) {
            // The nested open was given only a relative name, so the bundle path is put in front
            // to show which copy is meant.
            check.problem = utf8ToWide(bundle.string()) + L": " + check.problem;
            return check;
        }
        const UniqueFd plistFd =
            openTrusted(contentsFd.get(), "Info.plist", TrustedKind::File, check.problem);
        if (!plistFd) {
            check.problem = utf8ToWide(bundle.string()) + L"/Contents: " + check.problem;
            return check;
        }
        std::string bytes;
        if (!readCapped(plistFd.get(), bytes)) {
            check.problem = L"'" + utf8ToWide((bundle / "Contents" / "Info.plist").string()) +
                            L"' cannot be read or is too large";
            return check;
        }
        // Kept in a local until the launch target has passed, so a refused copy still reports
        // version 0.
        const std::int32_t version =
            static_cast<std::int32_t>(BundleInfo::fromPlistText(utf8ToWide(bytes)).version);
        // An empty text from this check means that the target is accepted.
        check.problem = checkLaunchTarget(bundle, bundleExecutablePath(bundle));
        if (check.trusted()) {
            check.version = version;
        }
    } catch (const std::exception& e) {
        // Turns an exception into a refusal. The version is still 0 here, as it is assigned last.
        check.problem = utf8ToWide(bundle.string()) + L": " + utf8ToWide(e.what());
    }
    return check;
}

}  // namespace qm
