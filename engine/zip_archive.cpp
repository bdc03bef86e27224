#include "engine/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>
#include <string>

#include "engine/buffered_zip_source.h"
#include "engine/zip_library.h"

namespace qm {

void ZipArchiveDiscarder::operator()(zip_t* archive) const noexcept {
    zipLibrary().discard(archive);
}

void ZipFileCloser::operator()(zip_file_t* file) const noexcept {
    zipLibrary().fclose(file);
}

ZipArchive openZipArchive(const boost::filesystem::path& path) {
    return openZipArchive(UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), path);
}

ZipArchive openZipArchive(UniqueFd fd, const boost::filesystem::path& shown) {
    const std::runtime_error failure("Unable to read zip file: '" + shown.string() + "'");
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw failure;
    }
    zip_error_t error;
    zipLibrary().errorInit(&error);
    zip_source_t* source =
        createBufferedZipSource(std::move(fd), static_cast<zip_uint64_t>(st.st_size), &error);
    ZipArchive archive(source ? zipLibrary().openFromSource(source, ZIP_RDONLY, &error) : nullptr);
    zipLibrary().errorFini(&error);
    if (!archive) {
        if (source) {
            zipLibrary().sourceFree(source);
        }
        throw failure;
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
