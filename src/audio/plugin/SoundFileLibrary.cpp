// The audio-file export library: libsndfile behind the plain C interface of
// audio/SoundFileApi.h, so that libsndfile and the coders it pulls in (FLAC, Vorbis, Opus,
// mpg123, LAME) are mapped only by a process that exports.
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "audio/SoundFileApi.h"

namespace {

int sndfileFormat(int format) {
    switch (format) {
        case PD_SF_WAV:
            return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        case PD_SF_FLAC:
            return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        case PD_SF_OPUS:
            return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        case PD_SF_MP3:
            return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    return 0;
}

const char* formatName(int format) {
    static const char* const names[] = {"wav", "flac", "opus", "mp3"};
    return format >= 0 && format <= PD_SF_MP3 ? names[format] : "?";
}

void setError(char* error, int size, const std::string& text) {
    if (error && size > 0) std::snprintf(error, static_cast<size_t>(size), "%s", text.c_str());
}

void* openFile(int fd, int format, int rate, const char* title, char* error, int errorSize) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = sndfileFormat(format);
    if (!sf_format_check(&info)) {
        ::close(fd);
        setError(error, errorSize,
                 std::string("this libsndfile cannot write ") + formatName(format) + " at " +
                     std::to_string(rate) + " Hz");
        return nullptr;
    }
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file) {
        setError(error, errorSize, sf_strerror(nullptr));
        return nullptr;
    }
    if (title && *title) sf_set_string(file, SF_STR_TITLE, title);
    sf_set_string(file, SF_STR_SOFTWARE, "Tavelle Pocketdeck");
    // FLAC: a middle level (voice gains nothing from the slowest settings). Opus: about
    // 24-28 kbit/s, where speech is clear (libsndfile's default is 130 kbit/s). MP3 keeps
    // libsndfile's variable rate (about 20 kbit/s for voice at 8 kHz).
    if (format == PD_SF_FLAC || format == PD_SF_OPUS) {
        double level = format == PD_SF_FLAC ? 0.5 : 0.92;
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    return file;
}

long writeFile(void* file, const short* samples, long count) {
    return static_cast<long>(
        sf_write_short(static_cast<SNDFILE*>(file), samples, static_cast<sf_count_t>(count)));
}

const char* lastError(void* file) { return sf_strerror(static_cast<SNDFILE*>(file)); }

int closeFile(void* file, char* error, int errorSize) {
    SNDFILE* f = static_cast<SNDFILE*>(file);
    sf_write_sync(f);
    const int closed = sf_close(f);
    if (closed != 0) setError(error, errorSize, sf_error_number(closed));
    return closed;
}

constexpr PdSoundFileApi kApi = {openFile, writeFile, lastError, closeFile};

}  // namespace

extern "C" __attribute__((visibility("default"))) const PdSoundFileApi* pd_soundfile_api() {
    return &kApi;
}
