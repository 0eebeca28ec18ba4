/*
 * Reads and writes whole mono 16-bit PCM WAV files. ReadWav pulls every sample through a
 * WavReader. WriteWav builds the fixed 44-byte header with WriteWavHeader and streams the samples
 * little-endian through a 64 KB buffer. WavSink uses the same header writer and patches the sizes
 * in later.
 */
#include "audio/WavFile.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "audio/WavReader.h"

namespace pd {
namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

bool ReadWav(const std::string& path, WavAudio& out, std::string* error) {
    WavReader reader;
    if (!reader.open(path, error)) return false;
    out.sampleRate = reader.sampleRate();
    out.samples.resize(reader.frames());
    // A file that ends early keeps the whole samples that are there.
    out.samples.resize(reader.read(out.samples.data(), out.samples.size()));
    return true;
}

void WriteWavHeader(uint8_t* h, int sampleRate, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after the first 8 bytes, which is 36 header bytes plus the
    // data: 1000 samples give 36 + 2000 = 2036.
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 1);  // mono
    put32(h + 24, static_cast<uint32_t>(sampleRate));
    // The byte rate is the rate times 2 bytes per mono frame, so 8000 Hz gives 16000.
    put32(h + 28, static_cast<uint32_t>(sampleRate) * 2);
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}

bool WriteWav(const std::string& path, int sampleRate, const int16_t* samples, size_t count) {
    const uint64_t dataBytes = static_cast<uint64_t>(count) * 2;
    // This limit keeps 36 + dataBytes within the 32-bit RIFF size field.
    if (dataBytes > 0xFFFFFFFFull - 36 || sampleRate <= 0) return false;
    uint8_t h[kWavHeaderBytes];
    WriteWavHeader(h, sampleRate, static_cast<uint32_t>(dataBytes));

    File f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    bool ok = std::fwrite(h, 1, sizeof h, f.get()) == sizeof h;
    std::vector<uint8_t> buf(64 * 1024);
    for (size_t i = 0; ok && i < count;) {
        size_t n = 0;
        for (; i < count && n + 2 <= buf.size(); ++i, n += 2) {
            put16(buf.data() + n, static_cast<uint16_t>(samples[i]));
        }
        ok = std::fwrite(buf.data(), 1, n, f.get()) == n;
    }
    // The file is closed by hand so that a failure while fclose flushes is reported; the deleter
    // ignores its result.
    FILE* raw = f.release();
    return std::fclose(raw) == 0 && ok;
}

}  // namespace pd
