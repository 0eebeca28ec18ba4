/*
 * Streams samples into a WAV file. begin writes a header with zero sizes. write appends
 * little-endian samples in 8 KB batches and keeps a running byte count. finish seeks back to
 * offsets 4 and 40 to patch in the RIFF and data sizes. If finish never ran, the destructor calls
 * abandon, which deletes the unfinished file.
 */
#include "audio/WavSink.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "audio/WavFile.h"

namespace pd {
namespace {

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// This is the largest data size for which the RIFF size, 36 + data bytes, still fits in 32 bits.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

}  // namespace

WavSink::~WavSink() {
    if (file_) abandon();
}

bool WavSink::begin(int sampleRate) {
    if (sampleRate <= 0) {
        error_ = "the track has no sample rate";
        return false;
    }
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) {
        error_ = "cannot write " + path_;
        return false;
    }
    uint8_t h[kWavHeaderBytes];
    WriteWavHeader(h, sampleRate, 0);
    dataBytes_ = 0;
    if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) {
        error_ = "cannot write " + path_;
        return false;
    }
    // The rate is patched back with the sizes; keep it in the header already written.
    return true;
}

bool WavSink::write(const int16_t* samples, size_t count) {
    // The limit is checked before anything is written, so a refused call leaves the file
    // unchanged.
    if (dataBytes_ + static_cast<uint64_t>(count) * 2 > kMaxDataBytes) {
        error_ = "the track is too long for a WAV file";
        return false;
    }
    uint8_t buf[8192];
    for (size_t i = 0; i < count;) {
        size_t n = 0;
        for (; i < count && n + 2 <= sizeof buf; ++i, n += 2)
            put16(buf + n, static_cast<uint16_t>(samples[i]));
        if (std::fwrite(buf, 1, n, file_) != n) {
            error_ = "cannot write " + path_;
            return false;
        }
    }
    // The count grows only after every batch has been written.
    dataBytes_ += static_cast<uint64_t>(count) * 2;
    return true;
}

bool WavSink::finish() {
    uint8_t sizes[4];
    bool ok = std::fseek(file_, 4, SEEK_SET) == 0;
    put32(sizes, static_cast<uint32_t>(36 + dataBytes_));
    ok = ok && std::fwrite(sizes, 1, 4, file_) == 4 && std::fseek(file_, 40, SEEK_SET) == 0;
    put32(sizes, static_cast<uint32_t>(dataBytes_));
    ok = ok && std::fwrite(sizes, 1, 4, file_) == 4;
    // fclose runs even when a patch failed. Its result counts too, because buffered bytes are
    // flushed there.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) {
        error_ = "cannot write " + path_;
        ::unlink(path_.c_str());
    }
    return ok;
}

void WavSink::abandon() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    ::unlink(path_.c_str());
}

}  // namespace pd
