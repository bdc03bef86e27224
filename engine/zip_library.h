// ZipLibrary: the libzip functions the archive readers use, and the ISA-L ones they inflate and
// checksum entries with, bound when the first archive is opened rather than linked, so that start-up
// (and the window's first frame) does not wait for libzip and the libraries it pulls in.
#pragma once

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zip.h>

#include "platform/linux/shared_library.h"

namespace qm {

struct ZipLibrary {
    ZipLibrary();

    SharedLibrary library{"libzip.so.4"};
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
    decltype(&zip_error_code_zip) errorCodeZip;
    decltype(&zip_error_init) errorInit;
    decltype(&zip_error_fini) errorFini;
    decltype(&zip_error_set) errorSet;
    decltype(&zip_error_to_data) errorToData;
    decltype(&zip_source_function_create) sourceFunctionCreate;
    decltype(&zip_source_seek_compute_offset) sourceSeekComputeOffset;
    decltype(&zip_source_free) sourceFree;
    // ISA-L inflates and checksums entries faster than zlib: inflating is most of an install's time.
    SharedLibrary isal{"libisal.so.2"};
    decltype(&::isal_inflate_init) inflateInit;
    decltype(&::isal_inflate_reset) inflateReset;
    decltype(&::isal_inflate) inflate;
    decltype(&::crc32_gzip_refl) crc32;
};

// The process's one table: the first call loads libzip.so.4 and libisal.so.2 and binds every
// function, exactly once whichever thread gets there first. Throws std::runtime_error naming what is
// missing; a later call then tries again.
const ZipLibrary& zipLibrary();

}  // namespace qm
