// rawConnect: a plain Unix stream socket connected to a path, for tests that see or make the bytes on
// the wire without the project's checks in the way.
#pragma once

#include <boost/filesystem/path.hpp>

#include "platform/linux/posix/unique_fd.h"

namespace qm::test {

// An empty descriptor when the path is too long or nothing accepts there.
UniqueFd rawConnect(const boost::filesystem::path& path);

}  // namespace qm::test
