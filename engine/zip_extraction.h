// Zip extraction: unpacks the entries of an archive that lie under a name prefix into a folder,
// regular files with their permission bits and symbolic links that stay inside the folder. Used by
// the "unzip" file command, the offline payload and the installer's self-updater.
#pragma once

#include <sys/types.h>
#include <zip.h>

#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "engine/zip_archive.h"

namespace qm {

// What an archive holds decides how open its files may end up.
enum class ExtractedContent {
    Data,  // data files: archive modes kept (masked to 0777), folders made 0777 before the umask
    Code,  // bundles: archive modes without group and other write (mask 0755), folders 0755
    // the download cache: files as bundles (a cached file is only trusted when nobody else may change
    // it), folders as data (every account downloads into them)
    Cache,
    // the user's own files (presets put in the home folder): archive modes and folders 0777, both
    // less the umask, as cp makes them
    UserFiles,
};

inline constexpr mode_t kDataModeMask = 0777;
inline constexpr mode_t kCodeModeMask = 0755;

// The mode of every folder an unpack of `content` makes, the one it fills included.
mode_t extractedFolderMode(ExtractedContent content);

// Opens the archive read-only and extracts it with extractZipEntries; an archive under a non-empty
// prefix is a bundle (ExtractedContent::Code), one without is data. Returns whether closing the
// archive succeeded. Throws what openZipArchive throws when the archive cannot be opened ("Unable to
// read zip file: '" + zipPath + "'"), and whatever extractZipEntries throws (the archive is closed
// first).
bool extractZip(const boost::filesystem::path& zipPath, std::wstring_view prefix,
                const boost::filesystem::path& destination, bool removeMeta,
                const boost::filesystem::path& top = {});
// The same with an archive the caller has opened (archiveName names it in errors), and the content
// given or told by the prefix.
bool extractZip(ZipArchive archive, const boost::filesystem::path& archiveName, std::wstring_view prefix,
                const boost::filesystem::path& destination, bool removeMeta,
                const boost::filesystem::path& top = {},
                std::optional<ExtractedContent> content = std::nullopt);

// Extracts every entry of an open archive whose place (readArchiveEntry, entryPlace and placeEntry of
// zip_entry_name.h: names read as the format says, "." and empty components and a leading "/"
// dropped; "\" separates folders in names from MS-DOS and Windows makers) is the prefix or lies below
// "prefix/", with the prefix cut off, below destination (all entries when the prefix is empty); the
// archive stays open. The way down to destination starts at top (ExtractionTarget). Folder entries
// create nothing; folders come into being as parents of files and links. Each file is created
// owner-only, given its blocks up front (no more than its compressed bytes could inflate to), written,
// then given its archive mode (0666 when the archive has none) masked for `content`; links keep
// theirs. With removeMeta, a ".meta" file beside each written entry is removed. archiveName names the
// archive in errors. Into a fresh folder, it writes at least one regular file exactly when
// packageProblem (package_check.h) finds nothing lacking. No entry under the prefix is left out: one
// that cannot be written where its name says makes the archive damaged.
// Before anything is written, every entry's local header is held against its directory entry and the
// entries' bytes against each other's (ZipEntryReader::checkArchive). The first failure in the
// directory's order ends the extraction and what was written before stays (entries listed after it
// too, when a directory listed out of file order was written in file order):
//  - DamagedArchiveError (damagedArchive: "The package '" + archiveName + "' is damaged (" + entry +
//    ": " + what + ")") when any entry's local header disagrees with its directory entry or its bytes
//    overlap another entry's or the directory (found before anything is written), when an entry's
//    details cannot be read (the entry named by its number) or give a compression method that does
//    not exist, or when its data (a file's or a link's) cannot be read (damaged data, a checksum or a
//    size, larger or smaller, that does not match, a stream that ends early); "Cannot unzip '" +
//    entry + "' from '" + archiveName + "': it " + the reason (ZipEntryReader::unsupportedReason)
//    when this build cannot unpack the entry (std::runtime_error);
//  - DamagedArchiveError as well, before anything is written, when the entries' names and kinds are
//    damaged (entryKindDamage: a name that is not the UTF-8 the archive says, a folder entry that
//    holds data, a file or link where a folder is named or needed, a name with "..", and under the
//    prefix a file or link named like the prefix itself or nested deeper than kMaxEntryDepth);
//  - DamagedArchiveError when a link's target would lead out of the destination or passes a limit
//    (linkRefusal, its reason named), judged with every link under the prefix made, whatever order
//    they are listed in (archiveLinkRefusals): the link is not made, and what was written before stays;
//  - std::system_error (generic category), "Could not read '" + entry + "' from '" + archiveName +
//    "'" and the system's reason, when reading the archive's file failed (an I/O error, no memory);
//  - boost::filesystem::filesystem_error when a folder or link cannot be made, a ".meta" file cannot
//    be removed, or the destination, a folder between top and it or one below it is a symbolic link;
//  - std::system_error (generic category), "Could not write '" + entry + "' to '" + file + "'" and
//    the system's reason, when a file cannot be created or written (a folder stands at its name).
// Returns how many regular files it wrote.
std::size_t extractZipEntries(const ZipArchive& archive, const boost::filesystem::path& archiveName,
                              std::wstring_view prefix, const boost::filesystem::path& destination,
                              bool removeMeta, ExtractedContent content = ExtractedContent::Code,
                              const boost::filesystem::path& top = {});
// The same into the open folder `folder`, written only through its descriptor (never reached by name);
// destination is the path that messages name for it.
std::size_t extractZipEntries(const ZipArchive& archive, const boost::filesystem::path& archiveName,
                              std::wstring_view prefix, int folder,
                              const boost::filesystem::path& destination, bool removeMeta,
                              ExtractedContent content);

}  // namespace qm
