#pragma once
#include <cstdio>
#include <string>

#include "audio/PcmSink.h"

namespace pd {

// A mono 16-bit PCM WAV file written as the samples arrive: the 44-byte header first with
// sizes 0, the samples, then the sizes patched in by finish. A file that would pass the
// format's 4 GiB limit is refused at the write that reaches it. abandon (and a failed
// finish) remove the file.
// Contract: see PcmSink. The file at path is replaced.
class WavSink : public PcmSink {
public:
    explicit WavSink(std::string path) : path_(std::move(path)) {}
    ~WavSink() override;
    bool begin(int sampleRate) override;
    bool write(const int16_t* samples, size_t count) override;
    bool finish() override;
    void abandon() override;

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    uint64_t dataBytes_ = 0;
};

}  // namespace pd
