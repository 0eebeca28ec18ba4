#include "audio/SoundFileSink.h"

#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "audio/SoundFileApi.h"
#include "platform/PluginLibrary.h"

namespace pd {
namespace {

struct FormatName {
    const char* name;
    ExportFormat format;
};
constexpr FormatName kNames[] = {{"wav", ExportFormat::Wav},
                                 {"flac", ExportFormat::Flac},
                                 {"opus", ExportFormat::Opus},
                                 {"ogg", ExportFormat::Opus},
                                 {"mp3", ExportFormat::Mp3}};

PluginLibrary soundFileLibrary("soundfile.so", "POCKETDECK_SOUNDFILE");

const PdSoundFileApi* soundFileApi() {
    auto entry =
        reinterpret_cast<PdSoundFileApiFn>(soundFileLibrary.load(PD_SOUNDFILE_API_SYMBOL));
    return entry ? entry() : nullptr;
}

int apiFormat(ExportFormat format) {
    switch (format) {
        case ExportFormat::Wav:
            return PD_SF_WAV;
        case ExportFormat::Flac:
            return PD_SF_FLAC;
        case ExportFormat::Opus:
            return PD_SF_OPUS;
        case ExportFormat::Mp3:
            return PD_SF_MP3;
    }
    return PD_SF_WAV;
}

// Rates both Opus and the MPEG audio layers take (MPEG 2.5, 2 and 1 cover more, but these
// are the ones voice PCM meets).
constexpr int kCompressedRates[] = {8000, 12000, 16000, 24000, 48000};

}  // namespace

bool ExportFormatFromName(const std::string& name, ExportFormat& format) {
    for (const auto& n : kNames)
        if (strcasecmp(name.c_str(), n.name) == 0) {
            format = n.format;
            return true;
        }
    return false;
}

bool ExportFormatFromPath(const std::string& path, ExportFormat& format) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    return ExportFormatFromName(path.substr(dot + 1), format);
}

const char* ExportFormatExtension(ExportFormat format) {
    switch (format) {
        case ExportFormat::Wav:
            return "wav";
        case ExportFormat::Flac:
            return "flac";
        case ExportFormat::Opus:
            return "opus";
        case ExportFormat::Mp3:
            return "mp3";
    }
    return "wav";
}

const char* ExportFormatList() { return "wav, flac, opus (or ogg), mp3"; }

int ExportRateFor(ExportFormat format, int rate) {
    if (format == ExportFormat::Wav || format == ExportFormat::Flac) return rate;
    for (int r : kCompressedRates)
        if (r >= rate) return r;
    return 48000;
}

struct SoundFileSink::Impl {
    const PdSoundFileApi* api = nullptr;
    void* file = nullptr;
    soxr_t resampler = nullptr;
    std::vector<int16_t> resampled;
    size_t inputRate = 1;

    ~Impl() {
        if (resampler) soxr_delete(resampler);
        if (file) api->close(file, nullptr, 0);
    }
};

SoundFileSink::SoundFileSink(std::string targetPath, ExportFormat format, std::string titleUtf8)
    : target_(std::move(targetPath)), format_(format), title_(std::move(titleUtf8)) {}

SoundFileSink::~SoundFileSink() { abandon(); }

bool SoundFileSink::fail(const std::string& reason) {
    error_ = reason;
    return false;
}

bool SoundFileSink::begin(int sampleRate) {
    if (impl_ || !partPath_.empty()) return fail("the file is already begun");
    if (sampleRate <= 0) return fail("no sample rate");
    fileRate_ = ExportRateFor(format_, sampleRate);

    const size_t slash = target_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    if (name.empty()) return fail("no file name in " + target_);
    std::string pattern = folder + "." + name + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return fail("cannot write in the folder of " + target_ + ": " + std::strerror(errno));
    ::fchmod(fd, 0644);
    partPath_ = pattern;

    impl_ = std::make_unique<Impl>();
    // The export library is loaded by the first export ("Can't load soundfile.so" when it
    // cannot be; the export then fails like any other).
    impl_->api = soundFileApi();
    if (!impl_->api) {
        ::close(fd);
        return fail("cannot load the export library soundfile.so");
    }
    char reason[256] = "";
    impl_->file = impl_->api->open(fd, apiFormat(format_), fileRate_, title_.c_str(), reason,
                                   sizeof reason);
    if (!impl_->file) return fail(std::string("cannot write ") + target_ + ": " + reason);
    impl_->inputRate = static_cast<size_t>(sampleRate);
    if (fileRate_ != sampleRate) {
        soxr_error_t e = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        impl_->resampler = soxr_create(sampleRate, fileRate_, 1, &e, &io, &quality, nullptr);
        if (!impl_->resampler || e) return fail("cannot resample to " + std::to_string(fileRate_) + " Hz");
    }
    return true;
}

bool SoundFileSink::put(const int16_t* samples, size_t count) {
    long done = 0;
    while (done < static_cast<long>(count)) {
        const long wrote =
            impl_->api->write(impl_->file, samples + done, static_cast<long>(count) - done);
        if (wrote <= 0) return fail(std::string("cannot write ") + target_ + ": " +
                                    impl_->api->error(impl_->file));
        done += wrote;
    }
    return true;
}

bool SoundFileSink::write(const int16_t* samples, size_t count) {
    if (!impl_ || !impl_->file) return fail("the file is not begun");
    if (!impl_->resampler) return put(samples, count);
    const size_t room = count * static_cast<size_t>(fileRate_) / impl_->inputRate + 64;
    impl_->resampled.resize(room);
    size_t used = 0, made = 0;
    if (soxr_process(impl_->resampler, samples, count, &used, impl_->resampled.data(), room,
                     &made))
        return fail("cannot resample");
    return put(impl_->resampled.data(), made);
}

bool SoundFileSink::finish() {
    if (!impl_ || !impl_->file) return fail("the file is not begun");
    if (impl_->resampler) {
        // Drains what the resampler still holds.
        impl_->resampled.resize(4096);
        for (;;) {
            size_t made = 0;
            if (soxr_process(impl_->resampler, nullptr, 0, nullptr, impl_->resampled.data(),
                             impl_->resampled.size(), &made))
                return fail("cannot resample");
            if (made == 0) break;
            if (!put(impl_->resampled.data(), made)) return false;
        }
    }
    char reason[256] = "";
    const int closed = impl_->api->close(impl_->file, reason, sizeof reason);
    impl_->file = nullptr;
    if (closed != 0) return fail("cannot finish " + target_ + ": " + reason);
    if (::rename(partPath_.c_str(), target_.c_str()) != 0)
        return fail("cannot write " + target_ + ": " + std::strerror(errno));
    partPath_.clear();
    impl_.reset();
    return true;
}

void SoundFileSink::abandon() {
    impl_.reset();
    if (!partPath_.empty()) {
        ::unlink(partPath_.c_str());
        partPath_.clear();
    }
}

}  // namespace pd
