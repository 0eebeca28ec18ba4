#pragma once
#include <memory>
#include <string>

#include "audio/PcmSink.h"

namespace pd {

// The audio file formats a track can be exported to (all mono).
enum class ExportFormat { Wav, Flac, Opus, Mp3 };

// The format a name stands for: "wav", "flac", "opus" (also "ogg"), "mp3", in any case.
// False for any other name.
bool ExportFormatFromName(const std::string& name, ExportFormat& format);
// The format a file name's extension stands for (".wav", ".flac", ".opus"/".ogg", ".mp3").
bool ExportFormatFromPath(const std::string& path, ExportFormat& format);
// The extension written for a format, without the dot: "wav", "flac", "opus", "mp3".
const char* ExportFormatExtension(ExportFormat format);
// "wav, flac, opus, mp3": the formats for messages that list them.
const char* ExportFormatList();
// The sample rate a file of the format is written at for PCM at rate: the rate itself when
// the format takes it, else the nearest rate above it that the format takes (Opus and MP3
// take 8000, 12000, 16000, 24000 and 48000 Hz among others; 6400 Hz PCM becomes 8000).
int ExportRateFor(ExportFormat format, int rate);

// A PcmSink writing one audio file through libsndfile: 16-bit PCM for WAV and FLAC, Opus in
// Ogg, MPEG layer III. The file is made under a temporary name beside the target (".name.
// XXXXXX.part") and renamed onto the target only by a successful finish(); abandon(), a
// failure and the destructor before finish() remove it, so that a failed or cancelled export
// leaves no partial file and an existing target stays as it was until the new file is whole.
// The title (UTF-8, may be empty) goes into the file's tags: WAV INFO, FLAC and Opus
// comments, MP3 ID3. PCM at a rate the format does not take is resampled to
// ExportRateFor (blocks of any size; the resampler keeps its state between them).
// Contract: the caller's thread; one file per object.
class SoundFileSink : public PcmSink {
public:
    SoundFileSink(std::string targetPath, ExportFormat format, std::string titleUtf8);
    ~SoundFileSink() override;
    SoundFileSink(const SoundFileSink&) = delete;
    SoundFileSink& operator=(const SoundFileSink&) = delete;

    bool begin(int sampleRate) override;
    bool write(const int16_t* samples, size_t count) override;
    bool finish() override;
    void abandon() override;

    // The rate of the file being written (after begin()).
    int fileRate() const { return fileRate_; }

private:
    struct Impl;
    bool fail(const std::string& reason);
    bool put(const int16_t* samples, size_t count);

    std::string target_;
    ExportFormat format_;
    std::string title_;
    std::string partPath_;
    int fileRate_ = 0;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pd
