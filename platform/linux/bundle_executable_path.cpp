/*
 * Builds the path from the bundle's property list; an unreadable list gives empty names, so the
 * path comes back as it was.
 */
#include "platform/linux/bundle_executable_path.h"

#include "platform/linux/bundle_info.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

boost::filesystem::path bundleExecutablePath(const boost::filesystem::path& path) {
    const BundleInfo info = BundleInfo::fromBundle(path);
    const std::wstring& name = !info.executable.empty() ? info.executable : info.name;
    if (name.empty())
        return path;
    return path / "Contents" / "MacOS" / wideToUtf8(name);
}

}  // namespace qm
