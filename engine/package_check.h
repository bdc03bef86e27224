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

// Why a package may not take the installed files' place.
struct PackageProblem {
    enum class Kind {
        Damaged,      // it cannot be read whole: discarded from the cache, the next run downloads it again
        Unsupported,  // an entry this build cannot unpack (its compression method, encryption)
        Lacking,      // nothing in it would be unpacked under the prefix: another product's package
    };
    Kind kind;
    Error error;  // names the package and what failed or what it lacks
};

// Reads every entry that unpacking under prefix would write (all entries when it is empty) to its
// end, so that a truncated archive, an entry whose checksum fails, or one this build cannot unpack is
// found, and fails when there is no such entry at all. Nothing when the package would unpack whole,
// and nothing when this process may not read it at all (the elevated unpacking decides then).
std::optional<PackageProblem> packageProblem(const boost::filesystem::path& package,
                                             std::wstring_view prefix);
// The same on the package the caller has opened (the descriptor stays the caller's and its offset is
// not used); shown names it in the Error.
std::optional<PackageProblem> packageProblem(int package, const boost::filesystem::path& shown,
                                             std::wstring_view prefix);

// The package of a future that ended Done, opened once (FileFuture::openFile, which refuses a file
// that may not be trusted) and read whole under prefix: the one file to unpack, so that nobody can
// put another in its place after the check. Either the open file, or why not: the refusal or failure
// to open, or the packageProblem (a damaged package is discarded from the cache then; one that this
// build cannot unpack or that lacks the prefix's files is whole and stays).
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
