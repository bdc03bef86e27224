// readSmallFile: reads a small file of a shared folder (a configuration file, a marker) whole,
// never through a symbolic link and never more than a caller's cap, so a planted link or a huge or
// special file cannot redirect or exhaust the read.
#pragma once

#include <sys/stat.h>

#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <string>

namespace qm {

// The bytes of the regular file at path. Throws std::system_error naming the path when it cannot be
// opened (ELOOP for a symbolic link), is not a regular file (EINVAL), holds more than maxSize bytes
// (EFBIG) or cannot be read. `status`, when given, receives the status of the very file read.
std::string readSmallFile(const boost::filesystem::path& path, std::size_t maxSize,
                          struct stat* status = nullptr);

}  // namespace qm
