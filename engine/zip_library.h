// ZipLibrary: the libzip functions the archive readers use, and the ISA-L ones they inflate and
// checksum entries with, bound when the first archive is opened rather than linked, so that start-up
// (and the window's first frame) does not wait for libzip and the libraries it pulls in.
#pragma once

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <optional>
#include <string>

#include "platform/linux/shared_library.h"

namespace qm {

struct ZipLibrary {
    // Throws std::runtime_error naming what is missing when libzip cannot be loaded or lacks a
    // function. ISA-L is optional: without it, hasFastInflate is false.
    explicit ZipLibrary(const char* zipSoname = "libzip.so.4", const char* isalSoname = "libisal.so.2");

    SharedLibrary library;
    decltype(&zip_open_from_source) openFromSource;
    decltype(&zip_close) close;
    decltype(&zip_discard) discard;
    decltype(&zip_get_num_entries) getNumEntries;
    decltype(&zip_get_name) getName;
    decltype(&zip_stat_init) statInit;
    decltype(&zip_stat_index) statIndex;
    decltype(&zip_file_get_external_attributes) fileGetExternalAttributes;
    decltype(&zip_compression_method_supported) compressionMethodSupported;
    decltype(&zip_fopen_index) fopenIndex;
    decltype(&zip_fread) fread;
    decltype(&zip_fclose) fclose;
    decltype(&zip_get_error) getError;
    decltype(&zip_file_get_error) fileGetError;
    decltype(&zip_error_code_zip) errorCodeZip;
    decltype(&zip_error_code_system) errorCodeSystem;
    decltype(&zip_error_init) errorInit;
    decltype(&zip_error_fini) errorFini;
    decltype(&zip_error_set) errorSet;
    decltype(&zip_error_to_data) errorToData;
    decltype(&zip_source_function_create) sourceFunctionCreate;
    decltype(&zip_source_seek_compute_offset) sourceSeekComputeOffset;
    decltype(&zip_source_free) sourceFree;
    // ISA-L inflates and checksums entries faster than zlib: inflating is most of an install's time.
    // When it cannot be loaded, libzip inflates: slower, but a good package still unpacks.
    std::optional<SharedLibrary> isal;
    decltype(&::isal_inflate_init) inflateInit = nullptr;
    decltype(&::isal_inflate_reset) inflateReset = nullptr;
    decltype(&::isal_inflate) inflate = nullptr;
    decltype(&::crc32_gzip_refl) crc32 = nullptr;

    bool hasFastInflate() const noexcept { return isal.has_value(); }
};

// The process's one table: the first call loads libzip.so.4, and libisal.so.2 when it can, and binds
// their functions, exactly once whichever thread gets there first. Throws std::runtime_error naming
// what libzip lacks; a later call then tries again.
const ZipLibrary& zipLibrary();

// For tests: while it lives, zipLibrary() gives a table loaded from these library names instead, or
// throws what loading them threw. Made and ended while no archive is open.
class ZipLibraryOverride {
  public:
    ZipLibraryOverride(const char* zipSoname, const char* isalSoname);
    ~ZipLibraryOverride();
    ZipLibraryOverride(const ZipLibraryOverride&) = delete;
    ZipLibraryOverride& operator=(const ZipLibraryOverride&) = delete;

    const ZipLibrary& table() const;

  private:
    std::optional<ZipLibrary> table_;
    std::string failure_;
};

// The system's error number when libzip's error is this machine's (a read of the file failed, memory
// ran out), 0 when the archive itself is at fault.
int machineErrorOf(const zip_error_t& error);

}  // namespace qm
