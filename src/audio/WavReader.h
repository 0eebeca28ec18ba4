#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace pd {

// Reads the samples of a 16-bit PCM WAV file a piece at a time, so that a recording of any
// length is read in bounded memory. The same files as ReadWav (WavFile.h): format 1 or the
// extensible format with the PCM sub-format, one or two channels (two are mixed to mono,
// their mean), unknown chunks skipped, a data chunk cut short read as far as whole samples
// reach.
// Contract: one thread per object; blocking file I/O; the file stays open until the object
// goes.
class WavReader {
public:
    WavReader();
    ~WavReader();
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    // Opens the file and reads its header up to the audio data. False with a short reason in
    // *error (when given) for a missing file, another format or a damaged header.
    bool open(const std::string& path, std::string* error = nullptr);

    int sampleRate() const { return rate_; }
    int channels() const { return channels_; }
    // Mono samples in the file (whole frames that the data chunk and the file both hold).
    size_t frames() const { return frames_; }
    size_t framesLeft() const { return frames_ - done_; }

    // Reads up to max mono samples into out; returns how many (0 at the end, or when the
    // file cannot be read further: then failed() is true).
    size_t read(int16_t* out, size_t max);
    bool failed() const { return failed_; }

private:
    struct Closer {
        void operator()(FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<FILE, Closer> file_;
    int rate_ = 0;
    int channels_ = 0;
    size_t frames_ = 0;
    size_t done_ = 0;
    bool failed_ = false;
    std::unique_ptr<uint8_t[]> raw_;
};

}  // namespace pd
