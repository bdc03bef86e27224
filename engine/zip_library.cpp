#include "engine/zip_library.h"

namespace qm {

ZipLibrary::ZipLibrary() {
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
    library.bind(errorCodeZip, "zip_error_code_zip");
    library.bind(errorInit, "zip_error_init");
    library.bind(errorFini, "zip_error_fini");
    library.bind(errorSet, "zip_error_set");
    library.bind(errorToData, "zip_error_to_data");
    library.bind(sourceFunctionCreate, "zip_source_function_create");
    library.bind(sourceSeekComputeOffset, "zip_source_seek_compute_offset");
    library.bind(sourceFree, "zip_source_free");
    isal.bind(inflateInit, "isal_inflate_init");
    isal.bind(inflateReset, "isal_inflate_reset");
    isal.bind(inflate, "isal_inflate");
    isal.bind(crc32, "crc32_gzip_refl");
}

const ZipLibrary& zipLibrary() {
    static const ZipLibrary loaded;
    return loaded;
}

}  // namespace qm
