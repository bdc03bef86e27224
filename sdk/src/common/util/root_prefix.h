// The root prefix: when QUILLMARSH_ROOT names a folder, every absolute system location the program
// uses (data folder, application-support and plug-in folders, the password-database home, "/tmp/"
// for the lock and pipes) lies below that folder instead of below "/". Tests and the demo use it so
// they never touch the real system folders.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <string_view>

namespace qm {

// The environment variable that names the root prefix.
inline constexpr const char* kRootPrefixVariable = "QUILLMARSH_ROOT";

// The root prefix without trailing "/", or empty text when QUILLMARSH_ROOT is unset, empty or "/".
// Read from the environment on every call, so a test may set it before the first use.
std::string rootPrefix();

// An absolute system location placed below the root prefix: rootedText("/tmp/") is "/tmp/" without
// a prefix and "<root>/tmp/" with one. A relative text is returned unchanged.
std::string rootedText(std::string_view absolute);

// rootedText as a path.
boost::filesystem::path rootedPath(std::string_view absolute);

}  // namespace qm
