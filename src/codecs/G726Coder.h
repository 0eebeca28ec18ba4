#pragma once
#include <cstddef>
#include <cstdint>

struct g726_state_s;

namespace pd {

// G.726 over spandsp with left packing (the first code word of a byte in its most significant
// bits). 32 kbit/s carries 4 bits a sample, 16 kbit/s 2 bits; 8000 samples a second.
// The coder state runs on across calls (and so across stored frames) until reset.

// The decoder. spandsp's 16-bit linear output wraps around when the reconstructed signal
// overshoots full scale; this decoder saturates such samples at -32768 / 32767 instead and
// is otherwise sample-for-sample spandsp's. Not thread-safe; one per stream.
class G726Decoder {
public:
    G726Decoder();
    ~G726Decoder();
    G726Decoder(const G726Decoder&) = delete;
    G726Decoder& operator=(const G726Decoder&) = delete;

    // Starts afresh at bitRate 16000 or 32000 (anything else: 32000).
    void reset(int bitRate);
    int bitRate() const { return bitRate_; }
    // Decodes count bytes into 4 (16 kbit/s) or 2 (32 kbit/s) samples each; returns the
    // samples written. Any byte values are valid input.
    size_t decode(const uint8_t* data, size_t count, int16_t* out);

private:
    g726_state_s* state_;
    int bitRate_ = 32000;
};

// The encoder (spandsp, left packing). Not thread-safe; one per stream.
class G726Encoder {
public:
    G726Encoder();
    ~G726Encoder();
    G726Encoder(const G726Encoder&) = delete;
    G726Encoder& operator=(const G726Encoder&) = delete;

    void reset(int bitRate);
    int bitRate() const { return bitRate_; }
    // Encodes count samples; count should be a multiple of 4 (16 kbit/s) or 2 (32 kbit/s) so
    // that no code word waits for its byte. Returns the bytes written.
    size_t encode(const int16_t* samples, size_t count, uint8_t* out);

private:
    g726_state_s* state_;
    int bitRate_ = 32000;
};

}  // namespace pd
