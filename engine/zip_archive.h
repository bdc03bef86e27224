// ZipArchive: an archive opened read-only with libzip, owned and discarded when the owner goes away.
// Product packages, the offline payload and the installer's update archive are all read through it.
#pragma once

#include <zip.h>

#include <boost/filesystem/path.hpp>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/buffered_zip_source.h"
#include "engine/zip_directory_locator.h"
#include "platform/linux/posix/unique_fd.h"

namespace qm {

// The archive itself is at fault (its directory, an entry's details or data cannot be read, a
// checksum fails, its headers disagree): such a package is damaged and may be discarded from the
// cache. Every other failure of an unpack (no descriptors, an I/O error, no space, a name the file
// system refuses, a clash, permissions) is this machine's, and the package stays.
class DamagedArchiveError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "The package '" + archive + "' is damaged (" + entry + ": " + what + ")", in UTF-8.
DamagedArchiveError damagedArchive(const boost::filesystem::path& archive, const std::string& entry,
                                   const std::string& what);

struct ZipArchiveDiscarder {
    void operator()(zip_t* archive) const noexcept;

    // The file libzip reads the archive from, for the reads the unpack makes beside libzip's.
    std::shared_ptr<ArchiveFile> file;
    // The directory found before libzip opened the archive, until the header check takes it over.
    std::shared_ptr<ZipDirectory> directory;
};

using ZipArchive = std::unique_ptr<zip_t, ZipArchiveDiscarder>;

struct ZipFileCloser {
    void operator()(zip_file_t* file) const noexcept;
};

// An entry of an archive opened for reading, closed when the owner goes away.
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Opens the archive read-only. Throws "Unable to read zip file: '" + path + "'": as a
// DamagedArchiveError when the file is no zip archive or its directory cannot be
// read (an offset in it beyond what a file can hold included); as a std::system_error with the system's
// reason when reading the file failed (no descriptors, an I/O error, no memory); as a std::runtime_error when
// it is no regular file, or with the system's reason after the text when it cannot be opened. Throws
// zipLibrary's std::runtime_error when libzip cannot be loaded.
ZipArchive openZipArchive(const boost::filesystem::path& path);

// The same on a file the caller has opened; shown names it in the error.
ZipArchive openZipArchive(UniqueFd fd, const boost::filesystem::path& shown);

// Closes an archive that was only read; true when libzip reported no error. Never throws.
bool closeZipArchive(ZipArchive archive) noexcept;

}  // namespace qm
