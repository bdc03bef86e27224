// ZipArchive: an archive opened read-only with libzip, owned and discarded when the owner goes away.
// Product packages, the offline payload and the installer's update archive are all read through it.
#pragma once

#include <zip.h>

#include <boost/filesystem/path.hpp>
#include <memory>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

struct ZipArchiveDiscarder {
    void operator()(zip_t* archive) const noexcept;
};

using ZipArchive = std::unique_ptr<zip_t, ZipArchiveDiscarder>;

struct ZipFileCloser {
    void operator()(zip_file_t* file) const noexcept;
};

// An entry of an archive opened for reading, closed when the owner goes away.
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Opens the archive read-only. Throws std::runtime_error "Unable to read zip file: '" + path + "'"
// when it cannot be opened or is no zip archive.
ZipArchive openZipArchive(const boost::filesystem::path& path);

// The same on a file the caller has opened; shown names it in the error.
ZipArchive openZipArchive(UniqueFd fd, const boost::filesystem::path& shown);

// Closes an archive that was only read; true when libzip reported no error. Never throws.
bool closeZipArchive(ZipArchive archive) noexcept;

}  // namespace qm
