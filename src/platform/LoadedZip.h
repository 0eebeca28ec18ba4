#pragma once
// libzip's interface for the program's code, with the library itself loaded only when first
// needed (ziparchive.so from the executable's folder, see platform/ZipApi.h and
// platform/PluginLibrary.h). Include this instead of <zip.h>: it gives libzip's types and
// constants, and in namespace pd the functions the program uses under their own names and
// signatures, which call the loaded library. (libzip's own declarations of those functions
// are renamed away while <zip.h> is read, so that an unqualified call inside namespace pd
// finds only these.)
//
// zip_open loads the library: when it cannot be loaded, the user sees "Can't load
// ziparchive.so" and zip_open returns nullptr with *error set to ZIP_ER_INTERNAL, so every
// caller's own failure path runs. The error functions work without the library (a text that
// names it); every other function takes an archive, file or source that only a loaded
// library can have made.
// Contract: any thread (the loader guards itself).

#define zip_open pd_hidden_zip_open
#define zip_close pd_hidden_zip_close
#define zip_discard pd_hidden_zip_discard
#define zip_get_num_entries pd_hidden_zip_get_num_entries
#define zip_stat_init pd_hidden_zip_stat_init
#define zip_stat_index pd_hidden_zip_stat_index
#define zip_compression_method_supported pd_hidden_zip_compression_method_supported
#define zip_fopen_index pd_hidden_zip_fopen_index
#define zip_fread pd_hidden_zip_fread
#define zip_fclose pd_hidden_zip_fclose
#define zip_file_get_external_attributes pd_hidden_zip_file_get_external_attributes
#define zip_file_set_external_attributes pd_hidden_zip_file_set_external_attributes
#define zip_error_init_with_code pd_hidden_zip_error_init_with_code
#define zip_error_strerror pd_hidden_zip_error_strerror
#define zip_error_fini pd_hidden_zip_error_fini
#define zip_strerror pd_hidden_zip_strerror
#define zip_dir_add pd_hidden_zip_dir_add
#define zip_source_file pd_hidden_zip_source_file
#define zip_source_free pd_hidden_zip_source_free
#define zip_file_add pd_hidden_zip_file_add
#define zip_set_file_compression pd_hidden_zip_set_file_compression
#include <zip.h>
#undef zip_open
#undef zip_close
#undef zip_discard
#undef zip_get_num_entries
#undef zip_stat_init
#undef zip_stat_index
#undef zip_compression_method_supported
#undef zip_fopen_index
#undef zip_fread
#undef zip_fclose
#undef zip_file_get_external_attributes
#undef zip_file_set_external_attributes
#undef zip_error_init_with_code
#undef zip_error_strerror
#undef zip_error_fini
#undef zip_strerror
#undef zip_dir_add
#undef zip_source_file
#undef zip_source_free
#undef zip_file_add
#undef zip_set_file_compression

#include "platform/ZipApi.h"

namespace pd {

// The loaded table: load = true loads the library when needed (the message on failure);
// false only returns it when a former call loaded it. nullptr when not loaded.
const PdZipApi* ZipLibrary(bool load);

inline zip_t* zip_open(const char* path, int flags, int* error) {
    const PdZipApi* z = ZipLibrary(true);
    if (!z) {
        if (error) *error = ZIP_ER_INTERNAL;
        return nullptr;
    }
    return z->open(path, flags, error);
}
inline int zip_close(zip_t* a) { return ZipLibrary(false)->close(a); }
inline void zip_discard(zip_t* a) { ZipLibrary(false)->discard(a); }
inline zip_int64_t zip_get_num_entries(zip_t* a, zip_flags_t f) {
    return ZipLibrary(false)->get_num_entries(a, f);
}
inline void zip_stat_init(zip_stat_t* st) {
    // Plain initialisation; needs no library.
    *st = zip_stat_t{};
    st->index = ZIP_UINT64_MAX;
    st->mtime = static_cast<time_t>(-1);
}
inline int zip_stat_index(zip_t* a, zip_uint64_t i, zip_flags_t f, zip_stat_t* st) {
    return ZipLibrary(false)->stat_index(a, i, f, st);
}
inline int zip_compression_method_supported(zip_int32_t method, int compress) {
    const PdZipApi* z = ZipLibrary(false);
    return z ? z->compression_method_supported(method, compress) : 0;
}
inline zip_file_t* zip_fopen_index(zip_t* a, zip_uint64_t i, zip_flags_t f) {
    return ZipLibrary(false)->fopen_index(a, i, f);
}
inline zip_int64_t zip_fread(zip_file_t* file, void* buffer, zip_uint64_t n) {
    return ZipLibrary(false)->fread(file, buffer, n);
}
inline int zip_fclose(zip_file_t* file) { return ZipLibrary(false)->fclose(file); }
inline int zip_file_get_external_attributes(zip_t* a, zip_uint64_t i, zip_flags_t f,
                                            zip_uint8_t* opsys, zip_uint32_t* attributes) {
    return ZipLibrary(false)->file_get_external_attributes(a, i, f, opsys, attributes);
}
inline int zip_file_set_external_attributes(zip_t* a, zip_uint64_t i, zip_flags_t f,
                                            zip_uint8_t opsys, zip_uint32_t attributes) {
    return ZipLibrary(false)->file_set_external_attributes(a, i, f, opsys, attributes);
}
inline void zip_error_init_with_code(zip_error_t* e, int code) {
    if (const PdZipApi* z = ZipLibrary(false)) {
        z->error_init_with_code(e, code);
    } else {
        *e = zip_error_t{};
        e->zip_err = code;
    }
}
inline const char* zip_error_strerror(zip_error_t* e) {
    const PdZipApi* z = ZipLibrary(false);
    return z ? z->error_strerror(e) : "the ZIP library ziparchive.so cannot be loaded";
}
inline void zip_error_fini(zip_error_t* e) {
    if (const PdZipApi* z = ZipLibrary(false)) z->error_fini(e);
}
inline const char* zip_strerror(zip_t* a) { return ZipLibrary(false)->strerror(a); }
inline zip_int64_t zip_dir_add(zip_t* a, const char* name, zip_flags_t f) {
    return ZipLibrary(false)->dir_add(a, name, f);
}
inline zip_source_t* zip_source_file(zip_t* a, const char* path, zip_uint64_t start,
                                     zip_int64_t length) {
    return ZipLibrary(false)->source_file(a, path, start, length);
}
inline void zip_source_free(zip_source_t* s) {
    if (s) ZipLibrary(false)->source_free(s);
}
inline zip_int64_t zip_file_add(zip_t* a, const char* name, zip_source_t* s, zip_flags_t f) {
    return ZipLibrary(false)->file_add(a, name, s, f);
}
inline int zip_set_file_compression(zip_t* a, zip_uint64_t i, zip_int32_t method,
                                    zip_uint32_t flags) {
    return ZipLibrary(false)->set_file_compression(a, i, method, flags);
}

}  // namespace pd
