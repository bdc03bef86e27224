// bundleExecutablePath: the program that launching a path starts: for an application bundle the
// executable inside it, for anything else the path itself.
#pragma once

#include <boost/filesystem/path.hpp>

namespace qm {

// path / "Contents/MacOS" / CFBundleExecutable of the bundle's Info.plist; when that names none,
// path / "Contents/MacOS" / CFBundleName; when neither is set (a plain executable has no
// "Contents/Info.plist"), the path unchanged.
boost::filesystem::path bundleExecutablePath(const boost::filesystem::path& path);

}  // namespace qm
