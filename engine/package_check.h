// Checking a package in the download cache before anything installed is removed for it: a package
// that cannot be unpacked whole must leave the installed files as they were, and must not stay in
// the cache, where a conditional request would confirm the damaged copy run after run.
#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>
#include <string_view>

#include "net/file_future.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/error.h"

namespace qm {

// Reads every entry that unpacking under prefix would write (all entries when it is empty) to its
// end, so that a truncated archive or an entry whose checksum fails is found. The Error names the
// package and what failed. Nothing when the package reads whole, and nothing when this process may
// not read it at all (the elevated unpacking decides then).
std::optional<Error> damagedPackageProblem(const boost::filesystem::path& package, std::wstring_view prefix);
// The same on the package the caller has opened (the descriptor stays the caller's and its offset is
// not used); shown names it in the Error.
std::optional<Error> damagedPackageProblem(int package, const boost::filesystem::path& shown,
                                           std::wstring_view prefix);

// The package of a future that ended Done, opened once (FileFuture::openFile, which refuses a file
// that may not be trusted) and read whole under prefix: the one file to unpack, so that nobody can
// put another in its place after the check. Either the open file, or why not: the refusal or failure
// to open, or the damage (the damaged package is discarded from the cache then).
struct CheckedPackage {
    UniqueFd file;
    std::optional<Error> problem;
};
CheckedPackage checkPackage(const FileFuture& future, std::wstring_view prefix);

// Removes the package and its ".meta" from the cache so that the next run downloads it afresh; a
// failure is logged. The names are removed in the cache folder reached from the data folder without
// following a link, so a link put in place of a folder on the way removes nothing elsewhere.
void discardCachedPackage(const boost::filesystem::path& package);

}  // namespace qm
