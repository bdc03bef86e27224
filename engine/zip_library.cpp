/*
 * Fills a table of function pointers from libzip and, when possible, ISA-L, and sorts libzip
 * errors into machine errors and archive errors. Callers reach the table through zipLibrary(),
 * which asks a live override first and otherwise builds its own table on first use. A libzip
 * failure leaves the constructor as an exception, while an ISA-L failure is logged and leaves the
 * table usable.
 */
#include "engine/zip_library.h"

#include <atomic>
#include <cerrno>
#include <stdexcept>

#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

// Not owned. The release store pairs with the acquire load in zipLibrary(), so a thread that sees
// the pointer also sees the finished table_ or failure_.
std::atomic<const ZipLibraryOverride*> activeOverride{nullptr};

}  // namespace

ZipLibrary::ZipLibrary(const char* zipSoname, const char* isalSoname) : library(zipSoname) {
    library.bind(openFromSource, "zip_open_from_source");
    library.bind(close, "zip_close");
    library.bind(discard, "zip_discard");
    library.bind(getNumEntries, "zip_get_num_entries");
    library.bind(getName, "zip_get_name");
    library.bind(statInit, "zip_stat_init");
    library.bind(statIndex, "zip_stat_index");
    library.bind(fileGetExternalAttributes, "zip_file_get_external_attributes");
    library.bind(compressionMethodSupported, "zip_compression_method_supported");
    library.bind(fopenIndex, "zip_fopen_index");
    library.bind(fread, "zip_fread");
    library.bind(fclose, "zip_fclose");
    library.bind(getError, "zip_get_error");
    library.bind(fileGetError, "zip_file_get_error");
    library.bind(errorCodeZip, "zip_error_code_zip");
    library.bind(errorCodeSystem, "zip_error_code_system");
    library.bind(errorInit, "zip_error_init");
    library.bind(errorFini, "zip_error_fini");
    library.bind(errorSet, "zip_error_set");
    library.bind(errorToData, "zip_error_to_data");
    library.bind(sourceFunctionCreate, "zip_source_function_create");
    library.bind(sourceSeekComputeOffset, "zip_source_seek_compute_offset");
    library.bind(sourceFree, "zip_source_free");
    try {
        isal.emplace(isalSoname);
        isal->bind(inflateInit, "isal_inflate_init");
        isal->bind(inflateReset, "isal_inflate_reset");
        isal->bind(inflate, "isal_inflate");
        isal->bind(crc32, "crc32_gzip_refl");
    } catch (const std::runtime_error& e) {
        // Nothing bound before the failure may point into the library unloaded here.
        inflateInit = nullptr;
        inflateReset = nullptr;
        inflate = nullptr;
        crc32 = nullptr;
        // hasFastInflate() looks only at isal, so a library that loaded but lacked a function must
        // be dropped too.
        isal.reset();
        logWarning(L"Inflating with libzip: " + utf8ToWide(e.what()));
    }
}

const ZipLibrary& zipLibrary() {
    if (const ZipLibraryOverride* override = activeOverride.load(std::memory_order_acquire)) {
        return override->table();
    }
    static const ZipLibrary loaded;
    return loaded;
}

ZipLibraryOverride::ZipLibraryOverride(const char* zipSoname, const char* isalSoname) {
    try {
        table_.emplace(zipSoname, isalSoname);
    } catch (const std::runtime_error& e) {
        // Kept, not thrown, so that the override still takes effect and table() throws this text
        // at every call.
        failure_ = e.what();
    }
    activeOverride.store(this, std::memory_order_release);
}

ZipLibraryOverride::~ZipLibraryOverride() {
    // Goes back to null, not to an earlier override, so two must not overlap.
    activeOverride.store(nullptr, std::memory_order_release);
}

const ZipLibrary& ZipLibraryOverride::table() const {
    if (!table_) {
        throw std::runtime_error(failure_);
    }
    return *table_;
}

// For example, ZIP_ER_READ with EIO gives EIO, ZIP_ER_READ with system error 0 gives 0, and
// ZIP_ER_SEEK with EFBIG gives 0.
int machineErrorOf(const zip_error_t& error) {
    const ZipLibrary& zip = zipLibrary();
    const int system = zip.errorCodeSystem(&error);
    switch (zip.errorCodeZip(&error)) {
        case ZIP_ER_MEMORY:
            // Returned whatever the system code holds.
            return ENOMEM;
        case ZIP_ER_SEEK:
            // libzip's own word for an offset beyond what a file can hold, which the archive gives.
            return system > 0 && system != EFBIG ? system : 0;
        case ZIP_ER_READ:
        case ZIP_ER_OPEN:
            // libzip gives these for a short archive too: only a failed system call is this machine's.
            return system > 0 ? system : 0;
        default:
            return 0;
    }
}

}  // namespace qm
