/*
 * Parses a WAV header chunk by chunk up to the data chunk, then reads samples in pieces of at most
 * 16 K frames through one reusable byte buffer, mixing stereo to mono. open resets all state and
 * must succeed before read returns anything. Once the file gives fewer bytes than asked, read sets
 * failed_ and shrinks frames_ to what was delivered, so framesLeft() becomes 0 and later calls
 * return 0.
 */
#include "audio/WavReader.h"

#include <cstring>

namespace pd {
namespace {

uint32_t le32(const uint8_t* p) {
    // p[3] is widened before its shift so bit 31 lands in an unsigned value, not in a signed int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// Frames read from the file in one go: 16 K frames, 64 KB of stereo.
constexpr size_t kPieceFrames = 16 * 1024;

}  // namespace

WavReader::WavReader() = default;
WavReader::~WavReader() = default;

bool WavReader::open(const std::string& path, std::string* error) {
    file_.reset(std::fopen(path.c_str(), "rb"));
    // A failed reopen leaves frames_ at 0, so read returns nothing from an earlier file.
    rate_ = channels_ = 0;
    frames_ = done_ = 0;
    failed_ = false;
    FILE* f = file_.get();
    if (!f) return fail(error, "cannot open the file");
    uint8_t riff[12];
    if (std::fread(riff, 1, 12, f) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return fail(error, "not a WAVE file");
    }
    bool haveFormat = false;
    for (;;) {
        uint8_t head[8];
        if (std::fread(head, 1, 8, f) != 8) return fail(error, "no audio data");
        const uint32_t size = le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            uint8_t fmt[40] = {};
            if (size < 16) return fail(error, "damaged format chunk");
            // Only the first 40 bytes are needed, reaching the extensible sub-format at offset 24.
            // Any longer remainder is skipped, and a shorter chunk leaves the rest zeroed.
            const size_t take = size < sizeof fmt ? size : sizeof fmt;
            if (std::fread(fmt, 1, take, f) != take) return fail(error, "damaged file");
            if (size > take && std::fseek(f, static_cast<long>(size - take), SEEK_CUR))
                return fail(error, "damaged file");
            uint16_t tag = le16(fmt);
            // The extensible format names its real format in the first two bytes of its GUID.
            if (tag == 0xFFFE && size >= 26) tag = le16(fmt + 24);
            channels_ = le16(fmt + 2);
            rate_ = static_cast<int>(le32(fmt + 4));
            // Offset 14 holds the bits per sample. Channels and rate are stored before the checks,
            // so they can hold rejected values after a failure.
            if (tag != 1 || le16(fmt + 14) != 16) return fail(error, "not 16-bit PCM");
            if (channels_ < 1 || channels_ > 2) return fail(error, "not mono or stereo");
            if (rate_ <= 0) return fail(error, "bad sample rate");
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) return fail(error, "audio data before its format");
            // Never trust the size further than the file reaches.
            const long here = std::ftell(f);
            if (here < 0 || std::fseek(f, 0, SEEK_END)) return fail(error, "damaged file");
            const long end = std::ftell(f);
            if (std::fseek(f, here, SEEK_SET)) return fail(error, "damaged file");
            const size_t left = end > here ? static_cast<size_t>(end - here) : 0;
            // The frame count comes from the smaller of the declared size and the bytes left in
            // the file. For stereo declaring 10000 bytes with 6000 left, that is 6000 / 4 = 1500
            // frames.
            frames_ = (size < left ? size : left) / (2 * static_cast<size_t>(channels_));
            // The buffer holds one piece: 16384 frames × 4 bytes is 64 KB for stereo, or half that
            // for mono.
            raw_.reset(new uint8_t[kPieceFrames * 2 * static_cast<size_t>(channels_)]);
            return true;
        } else if (std::fseek(f, static_cast<long>(size + (size & 1)), SEEK_CUR)) {
            // Chunks are padded to an even length.
            return fail(error, "damaged file");
        }
    }
}

size_t WavReader::read(int16_t* out, size_t max) {
    if (!raw_ || failed_) return 0;
    const size_t frameBytes = 2 * static_cast<size_t>(channels_);
    size_t total = 0;
    while (total < max && done_ < frames_) {
        size_t want = max - total;
        if (want > kPieceFrames) want = kPieceFrames;
        // Never asking past frames_ keeps bytes from chunks after the data chunk from being read
        // as samples.
        if (want > frames_ - done_) want = frames_ - done_;
        const size_t bytes = std::fread(raw_.get(), 1, want * frameBytes, file_.get());
        const size_t got = bytes / frameBytes;
        for (size_t i = 0; i < got; ++i) {
            const uint8_t* p = raw_.get() + i * frameBytes;
            int v = static_cast<int16_t>(le16(p));
            // The mean rounds down: left -3 and right 0 give -2.
            if (channels_ == 2) v = (v + static_cast<int16_t>(le16(p + 2))) >> 1;
            out[total + i] = static_cast<int16_t>(v);
        }
        total += got;
        done_ += got;
        // A trailing partial frame is dropped along with the rest of the file.
        if (got < want) {
            // The file ended or failed under us: what was read stays, nothing more comes.
            failed_ = true;
            frames_ = done_;
            break;
        }
    }
    return total;
}

}  // namespace pd
