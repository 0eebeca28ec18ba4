#pragma once
#include <cstddef>
#include <cstdint>

namespace pd {

// ADPCM2: an IMA-style ADPCM. A stored block begins with a big-endian priming word whose
// bits 15-7 are the predictor (a sample with its low 7 bits clear) and bits 6-0 the step
// index 0..88; a larger index marks a corrupt block, which decodes to silence. The coded
// samples follow: 4 bits a sample (high nibble first) in the wide modes, 2 bits a sample
// (first code in the top bits) in LP. docs/FORMATS.md has the full bitstream.

// Bits per coded sample.
enum class Adpcm2Width { Nibble = 4, TwoBit = 2 };

constexpr int kAdpcm2MaxIndex = 88;

// The decoder. Plain value type, no allocation; not thread-safe (one per stream).
class Adpcm2Decoder {
public:
    // Back to predictor 0, index 0, not corrupt.
    void reset();
    // Takes the priming word of a block. An index above 88 makes the decoder produce silence
    // until the next priming word.
    void prime(uint16_t word);
    // Decodes count bytes into 2 (Nibble) or 4 (TwoBit) samples each; returns the samples
    // written. Any byte values are valid input.
    size_t decode(Adpcm2Width width, const uint8_t* data, size_t count, int16_t* out);

private:
    int predictor_ = 0;
    int index_ = 0;
    bool silent_ = false;
};

// The encoder. It keeps its predictor and step index across calls; primingWord() starts a
// block: it rounds the predictor to what the priming word can carry, so that every block
// decodes on its own.
class Adpcm2Encoder {
public:
    void reset();
    // The priming word of the next block (and the encoder continues from exactly it).
    uint16_t primingWord();
    // Encodes count samples; a final partial byte is padded with zero codes. Returns the
    // bytes written: ceil(count / 2) for Nibble, ceil(count / 4) for TwoBit.
    size_t encode(Adpcm2Width width, const int16_t* samples, size_t count, uint8_t* out);
    // The last sample as the decoder reconstructs it.
    int predictor() const { return predictor_; }

private:
    int predictor_ = 0;
    int index_ = 0;
};

}  // namespace pd
