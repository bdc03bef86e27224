// Checking a package in the download cache before anything installed is touched for it, from the
// archive's directory and local headers: whether unpacking it would give the bundle any file at all.
// Reading the data, checksums included, is left to the unpack, so an install reads each entry once.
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
        // its directory, an entry's details or a link's data cannot be read, or an entry's compression method
        // does not exist: discarded from the cache, the next run downloads it again
        Damaged,
        Unsupported,  // an entry this build cannot unpack (its compression method, encryption)
        Lacking,      // no file in it would be unpacked under the prefix: another product's package
        // this machine could not check it (no descriptors, libzip cannot be loaded, a read of the file
        // failed): nothing is known against the package, and it stays
        Unchecked,
    };
    Kind kind;
    Error error;  // names the package and what failed or what it lacks
};

// Reads the archive's directory (the names, methods and encryption of its entries), every entry's
// local header and the targets of its links, no other data, and works out what unpacking under prefix
// (all entries when it is empty) into a fresh folder would write. Damaged ("The package '<shown>' is
// damaged (<entry>: <what>)") when the archive or an entry's details cannot be read, any entry's local
// header disagrees with its directory entry or its bytes overlap another entry's or the directory
// (ZipEntryReader::checkArchive, whether the entry lies under the prefix or not), the entries' names
// and kinds are damaged (entryKindDamage, as the unpack finds them), an entry's method does not exist,
// a link's data cannot be read or the unpack would refuse its target; Unchecked (with the system's or
// the loader's reason) when this machine could not read the archive; Unsupported when the unpack would reach
// an entry this build cannot unpack; Lacking when it would write no regular file (links and folders do
// not count). Nothing when the unpack would write at least one file. What only writing finds is left to
// the unpack: a name longer than the file system takes, no space; a damaged entry's data or checksum is
// found by the unpack, which throws DamagedArchiveError then.
// The descriptor stays the caller's and its offset is not used; shown names the package in the Error.
std::optional<PackageProblem> packageProblem(int package, const boost::filesystem::path& shown,
                                             std::wstring_view prefix);

// The package of a future that ended Done, opened once (FileFuture::openFile, which refuses a file
// that may not be trusted) and checked under prefix: the one file to unpack, so that nobody can
// put another in its place after the check. Either the open file, or why not: the refusal or failure
// to open, or the packageProblem (a damaged package is discarded from the cache then, and its error
// says so, discardDamagedPackage; one that this
// build cannot unpack, that lacks the prefix's files or that could not be checked stays).
struct CheckedPackage {
    UniqueFd file;
    std::optional<Error> problem;
};
CheckedPackage checkPackage(const FileFuture& future, std::wstring_view prefix);

// Removes the package and its ".meta" from the cache so that the next run downloads it afresh; a
// failure is logged and gives false. The names are removed in the cache folder reached from the data
// folder without following a link, so a link put in place of a folder on the way removes nothing
// elsewhere.
bool discardCachedPackage(const boost::filesystem::path& package);

// Discards a package found damaged (damage's message says how: "The package '<path>' is damaged
// (<entry>: <what>)") and gives that message, followed by " and was removed from the cache" when it
// was.
Error discardDamagedPackage(const boost::filesystem::path& package, const Error& damage);

}  // namespace qm
