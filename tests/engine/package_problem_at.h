// packageProblem on the package at a path, opened here as the install opens it.
#pragma once

#include <fcntl.h>

#include <boost/filesystem/path.hpp>
#include <optional>
#include <string_view>

#include "engine/package_check.h"
#include "platform/linux/posix/unique_fd.h"

namespace qm::test {

inline std::optional<PackageProblem> packageProblemAt(const boost::filesystem::path& package,
                                                      std::wstring_view prefix) {
    const UniqueFd fd(::open(package.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return packageProblem(fd.get(), package, prefix);
}

}  // namespace qm::test
