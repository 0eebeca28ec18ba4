#pragma once
// The C interface of the audio-file export library (soundfile.so, over libsndfile with its
// FLAC, Vorbis, Opus, mpg123 and LAME coders), loaded when a track is first exported to a
// file (audio/SoundFileSink). Mono 16-bit PCM in; one file per handle.

#ifdef __cplusplus
extern "C" {
#endif

enum PdSoundFileFormat { PD_SF_WAV = 0, PD_SF_FLAC = 1, PD_SF_OPUS = 2, PD_SF_MP3 = 3 };

struct PdSoundFileApi {
    // Starts writing the open file descriptor fd (the handle owns it from here, also on
    // failure) in format at rate Hz, mono; the title (UTF-8, may be null or empty) and the
    // program's name go into the tags. nullptr on failure, with the reason in error (at most
    // errorSize bytes with the terminating zero).
    void* (*open)(int fd, int format, int rate, const char* title, char* error, int errorSize);
    // Writes count samples; returns the samples written (fewer or -1 on failure).
    long (*write)(void* file, const short* samples, long count);
    // The reason of the last failure of file (never null).
    const char* (*error)(void* file);
    // Flushes and closes the file and frees the handle; 0 on success, else the reason in
    // error.
    int (*close)(void* file, char* error, int errorSize);
};

typedef const struct PdSoundFileApi* (*PdSoundFileApiFn)(void);
#define PD_SOUNDFILE_API_SYMBOL "pd_soundfile_api"

#ifdef __cplusplus
}
#endif
