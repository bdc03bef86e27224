#include "engine/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "engine/zip_directory_locator.h"
#include "engine/zip_library.h"

namespace qm {

DamagedArchiveError damagedArchive(const boost::filesystem::path& archive, const std::string& entry,
                                   const std::string& what) {
    return DamagedArchiveError("The package '" + archive.string() + "' is damaged (" + entry + ": " + what +
                               ")");
}

void ZipArchiveDiscarder::operator()(zip_t* archive) const noexcept {
    zipLibrary().discard(archive);
}

void ZipFileCloser::operator()(zip_file_t* file) const noexcept {
    zipLibrary().fclose(file);
}

ZipArchive openZipArchive(const boost::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        const int number = errno;
        const std::string failure = "Unable to read zip file: '" + path.string() + "'";
        if (number == EMFILE || number == ENFILE || number == ENOMEM) {
            throw std::system_error(number, std::generic_category(), failure);
        }
        throw std::runtime_error(failure + ": " + std::strerror(number));
    }
    return openZipArchive(std::move(fd), path);
}

ZipArchive openZipArchive(UniqueFd fd, const boost::filesystem::path& shown) {
    const std::string failure = "Unable to read zip file: '" + shown.string() + "'";
    struct stat st {};
    if (!fd) {
        throw std::runtime_error(failure);
    }
    if (::fstat(fd.get(), &st) != 0) {
        throw std::system_error(errno, std::generic_category(), failure);
    }
    if (!S_ISREG(st.st_mode)) {
        throw std::runtime_error(failure);
    }
    const ZipLibrary& zip = zipLibrary();
    zip_error_t error;
    zip.errorInit(&error);
    std::shared_ptr<ZipDirectory> located;
    BufferedZipSource source =
        createBufferedZipSource(std::move(fd), static_cast<zip_uint64_t>(st.st_size), &error);
    if (source.file) {
        // libzip weighs every end record in its tail against the others, reading each one's directory
        // (comments full of them cost minutes): it is shown the one the check takes, or where the
        // archive is damaged one that gives a directory, and the check says why. Where none does,
        // libzip would find none either: the archive is damaged without weighing them again.
        located = std::make_shared<ZipDirectory>();
        const DirectorySearch search = locateZipDirectory(*source.file, *located);
        if (located->endRecord) {
            source.file->showLibzipOnlyEndRecord(*located->endRecord);
        } else if (search.result == DirectorySearch::Result::Damaged &&
                   static_cast<std::uint64_t>(st.st_size) >= kZipEndRecordSize) {
            zip.errorFini(&error);
            zip.sourceFree(source.source);
            throw DamagedArchiveError(failure);
        }
        if (search.result != DirectorySearch::Result::Found) {
            located.reset();
        }
    }
    ZipArchive archive(source.source ? zip.openFromSource(source.source, ZIP_RDONLY, &error) : nullptr,
                       ZipArchiveDiscarder{source.file, std::move(located)});
    const int machineError = machineErrorOf(error);
    zip.errorFini(&error);
    if (!archive) {
        if (source.source) {
            zip.sourceFree(source.source);
        }
        if (machineError != 0) {
            throw std::system_error(machineError, std::generic_category(), failure);
        }
        throw DamagedArchiveError(failure);
    }
    return archive;
}

bool closeZipArchive(ZipArchive archive) noexcept {
    if (!archive) {
        return false;
    }
    if (zipLibrary().close(archive.get()) == 0) {
        archive.release();
        return true;
    }
    return false;  // zip_close leaves the archive open on failure: the deleter discards it
}

}  // namespace qm
