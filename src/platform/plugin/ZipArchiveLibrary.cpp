// The ZIP library: libzip's functions behind the table of platform/ZipApi.h, so that libzip
// and what it pulls in (libcrypto, bzip2) are mapped only by a process that reads or writes
// a package.
#include <zip.h>

#include "platform/ZipApi.h"

namespace {

constexpr PdZipApi kApi = {
    zip_open,
    zip_close,
    zip_discard,
    zip_get_num_entries,
    zip_stat_init,
    zip_stat_index,
    zip_compression_method_supported,
    zip_fopen_index,
    zip_fread,
    zip_fclose,
    zip_file_get_external_attributes,
    zip_file_set_external_attributes,
    zip_error_init_with_code,
    zip_error_strerror,
    zip_error_fini,
    zip_strerror,
    zip_dir_add,
    zip_source_file,
    zip_source_free,
    zip_file_add,
    zip_set_file_compression,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const PdZipApi* pd_zip_api() { return &kApi; }
