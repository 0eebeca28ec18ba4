#pragma once
#include <cstddef>
#include <cstdint>

namespace pd {

// The G.726 decoder at 16 kbit/s (2-bit codes) and 32 kbit/s (4-bit codes), 8000 samples a
// second, left packing (the first code word of a byte in its most significant bits).
//
// It computes the recommendation's fixed-point arithmetic (the 11-bit "floating" products of
// the predictors, the log-domain quantizer, the adaptation of scale and speed) as the
// reference coder does, with the code word's constants in tables and the products without
// branches, so that its output equals spandsp's g726_decode sample for sample (linear
// output, the same packing) wherever spandsp does not wrap. Where the reconstructed signal
// passes full scale, spandsp's 16-bit output wraps to the opposite sign; this decoder
// saturates at -32768 / 32767 instead.
//
// The state runs on across calls (and so across stored frames) until reset. Not thread-safe;
// one object per stream. No allocation, no failure.
class G726Decoder {
public:
    G726Decoder() { reset(32000); }

    // Starts afresh at bitRate 16000 or 32000 (anything else: 32000).
    void reset(int bitRate);
    int bitRate() const { return bitRate_; }
    // Decodes count bytes into 4 (16 kbit/s) or 2 (32 kbit/s) samples each; returns the
    // samples written. Any byte values are valid input.
    size_t decode(const uint8_t* data, size_t count, int16_t* out);

    // The predictors' eight products are computed in one AVX2 register where the processor
    // has AVX2 (the same results); false keeps this decoder on the plain instructions (tests
    // of both paths).
    void useVectorUnit(bool allowed) { useVectorUnit_ = allowed; }
    static bool vectorUnitPresent();

    // The adaptive state, in the recommendation's units (public for the decoding loop's
    // helpers; callers have no use for it).
    struct State {
        int32_t yl;      // steady step size multiplier (scaled by 64)
        int16_t yu;      // unsteady step size multiplier
        int16_t dms;     // short-term average of the code's weight
        int16_t dml;     // long-term average
        int16_t ap;      // speed control between yl and yu
        // The eight predictor coefficients and their signals lie next to each other (the
        // vector path loads each group at once).
        int16_t b[6];    // zero coefficients
        int16_t a[2];    // pole coefficients
        int16_t dq[6];   // last six quantized differences, 11-bit floats
        int16_t sr[2];   // last two reconstructed samples, 11-bit floats
        int16_t pk[2];   // signs of the last two partial reconstructions
        bool td;         // tone detected
    };

private:
    State state_{};
    int bitRate_ = 32000;
    bool useVectorUnit_ = true;
};

}  // namespace pd
