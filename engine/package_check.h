// Checking a package in the download cache before anything installed is removed for it: a package
// that cannot be unpacked whole must leave the installed files as they were, and must not stay in
// the cache, where a conditional request would confirm the damaged copy run after run.
#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>
#include <string_view>

#include "sdk/src/common/util/error.h"

namespace qm {

// Reads every entry that unpacking under prefix would write (all entries when it is empty) to its
// end, so that a truncated archive or an entry whose checksum fails is found. The Error names the
// package and what failed. Nothing when the package reads whole, and nothing when this process may
// not read it at all (the elevated unpacking decides then).
std::optional<Error> damagedPackageProblem(const boost::filesystem::path& package, std::wstring_view prefix);

// Removes the package and its ".meta" from the cache so that the next run downloads it afresh; a
// failure is logged.
void discardCachedPackage(const boost::filesystem::path& package);

}  // namespace qm
