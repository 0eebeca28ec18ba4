#pragma once
// The C interface of the ZIP library (ziparchive.so, over libzip and the compression and
// crypto libraries it pulls in): a table of libzip's own functions, filled by the library
// and used through platform/LoadedZip.h. Include <zip.h> (or LoadedZip.h) before this file.

#ifdef __cplusplus
extern "C" {
#endif

struct PdZipApi {
    zip_t* (*open)(const char*, int, int*);
    int (*close)(zip_t*);
    void (*discard)(zip_t*);
    zip_int64_t (*get_num_entries)(zip_t*, zip_flags_t);
    void (*stat_init)(zip_stat_t*);
    int (*stat_index)(zip_t*, zip_uint64_t, zip_flags_t, zip_stat_t*);
    int (*compression_method_supported)(zip_int32_t, int);
    zip_file_t* (*fopen_index)(zip_t*, zip_uint64_t, zip_flags_t);
    zip_int64_t (*fread)(zip_file_t*, void*, zip_uint64_t);
    int (*fclose)(zip_file_t*);
    int (*file_get_external_attributes)(zip_t*, zip_uint64_t, zip_flags_t, zip_uint8_t*,
                                        zip_uint32_t*);
    int (*file_set_external_attributes)(zip_t*, zip_uint64_t, zip_flags_t, zip_uint8_t,
                                        zip_uint32_t);
    void (*error_init_with_code)(zip_error_t*, int);
    const char* (*error_strerror)(zip_error_t*);
    void (*error_fini)(zip_error_t*);
    const char* (*strerror)(zip_t*);
    zip_int64_t (*dir_add)(zip_t*, const char*, zip_flags_t);
    zip_source_t* (*source_file)(zip_t*, const char*, zip_uint64_t, zip_int64_t);
    void (*source_free)(zip_source_t*);
    zip_int64_t (*file_add)(zip_t*, const char*, zip_source_t*, zip_flags_t);
    int (*set_file_compression)(zip_t*, zip_uint64_t, zip_int32_t, zip_uint32_t);
};

typedef const struct PdZipApi* (*PdZipApiFn)(void);
#define PD_ZIP_API_SYMBOL "pd_zip_api"

#ifdef __cplusplus
}
#endif
