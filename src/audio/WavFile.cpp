#include "audio/WavFile.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace pd {
namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

bool fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

}  // namespace

bool ReadWav(const std::string& path, WavAudio& out, std::string* error) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) return fail(error, "cannot open the file");
    uint8_t riff[12];
    if (std::fread(riff, 1, 12, f.get()) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return fail(error, "not a WAVE file");
    }
    int channels = 0, rate = 0;
    bool haveFormat = false;
    for (;;) {
        uint8_t head[8];
        if (std::fread(head, 1, 8, f.get()) != 8) return fail(error, "no audio data");
        const uint32_t size = le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            uint8_t fmt[40] = {};
            if (size < 16) return fail(error, "damaged format chunk");
            const size_t take = size < sizeof fmt ? size : sizeof fmt;
            if (std::fread(fmt, 1, take, f.get()) != take) return fail(error, "damaged file");
            if (size > take && std::fseek(f.get(), static_cast<long>(size - take), SEEK_CUR)) {
                return fail(error, "damaged file");
            }
            uint16_t tag = le16(fmt);
            // The extensible format names its real format in the first two bytes of its GUID.
            if (tag == 0xFFFE && size >= 26) tag = le16(fmt + 24);
            channels = le16(fmt + 2);
            rate = static_cast<int>(le32(fmt + 4));
            if (tag != 1 || le16(fmt + 14) != 16) return fail(error, "not 16-bit PCM");
            if (channels < 1 || channels > 2) return fail(error, "not mono or stereo");
            if (rate <= 0) return fail(error, "bad sample rate");
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) return fail(error, "audio data before its format");
            // Never trust the size further than the file reaches.
            const long here = std::ftell(f.get());
            if (here < 0 || std::fseek(f.get(), 0, SEEK_END)) return fail(error, "damaged file");
            const long end = std::ftell(f.get());
            std::fseek(f.get(), here, SEEK_SET);
            const size_t left = end > here ? static_cast<size_t>(end - here) : 0;
            std::vector<uint8_t> data(size < left ? size : left);
            const size_t got = std::fread(data.data(), 1, data.size(), f.get());
            const size_t frames = got / (2 * static_cast<size_t>(channels));
            out.sampleRate = rate;
            out.samples.resize(frames);
            for (size_t i = 0; i < frames; ++i) {
                const uint8_t* p = data.data() + i * 2 * static_cast<size_t>(channels);
                int v = static_cast<int16_t>(le16(p));
                if (channels == 2) v = (v + static_cast<int16_t>(le16(p + 2))) >> 1;
                out.samples[i] = static_cast<int16_t>(v);
            }
            return true;
        } else {
            // Chunks are padded to an even length.
            if (std::fseek(f.get(), static_cast<long>(size + (size & 1)), SEEK_CUR)) {
                return fail(error, "damaged file");
            }
        }
    }
}

void WriteWavHeader(uint8_t* h, int sampleRate, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 1);  // mono
    put32(h + 24, static_cast<uint32_t>(sampleRate));
    put32(h + 28, static_cast<uint32_t>(sampleRate) * 2);
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}

bool WriteWav(const std::string& path, int sampleRate, const int16_t* samples, size_t count) {
    const uint64_t dataBytes = static_cast<uint64_t>(count) * 2;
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
    FILE* raw = f.release();
    return std::fclose(raw) == 0 && ok;
}

}  // namespace pd
