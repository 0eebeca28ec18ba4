#pragma once
#include <cstdint>

#include "codecs/Adpcm2.h"
#include "codecs/G726Coder.h"

namespace pd {

// The ADPCM2 and G.726 codec library behind one call shape per direction:
//   ml2302_dec(operation, 1, parameter, data, count, samples out) -> samples produced
//   ml2302_enc(operation, 1, parameter, samples, count, bytes out) -> bytes produced
// The parameter selects the codec: 0 ADPCM2 with 4-bit codes (SP, HQ), 13 ADPCM2 with
// 2-bit codes (LP), 9 G.726 at 16 kbit/s (LP), 11 G.726 at 32 kbit/s (SP).
//
// Decoder operations:
//   0  initialise (all other arguments 0): every decoder state back to its start.
//   2  data[0] is the high byte of an ADPCM2 priming word; returns 0.
//   3  data[0] is the low byte; the word takes effect (predictor, step index; an index above
//      88 silences the block); returns 0.
//   4  decode count bytes into out: 2 samples a byte (parameters 0, 11) or 4 (13, 9).
// Encoder operations:
//   0  initialise.
//   2  ADPCM2 only: starts a block; writes the high byte of its priming word to out[0] and
//      returns 1.
//   3  writes the low byte to out[0] and returns 1.
//   4  encode count samples into out: ceil(count / 2) bytes (0, 11) or ceil(count / 4) (13, 9).
// The constant argument must be 1 (operation 0 ignores its other arguments). An unknown operation
// or parameter, a null pointer (where one is read or written), a negative count or a wrong constant
// does nothing and returns 0. G.726 state runs on across calls until the next initialisation or a
// change of rate. G.726 encoding needs the separately loaded encoder library (codecs/G726Coder.h);
// without it operation 4 writes nothing and returns 0.
//
// One object is one independent codec instance; not thread-safe.
class Ml2302 {
public:
    enum Parameter : uint8_t { kAdpcmWide = 0, kG726Low = 9, kG726High = 11, kAdpcmLow = 13 };

    int32_t ml2302_dec(uint8_t operation, uint8_t one, uint8_t parameter, const uint8_t* data,
                       int32_t count, int16_t* out);
    int32_t ml2302_enc(uint8_t operation, uint8_t one, uint8_t parameter, const int16_t* data,
                       int32_t count, uint8_t* out);

private:
    Adpcm2Decoder adpcmDec_;
    Adpcm2Encoder adpcmEnc_;
    G726Decoder g726Dec_;
    G726Encoder g726Enc_;
    bool g726DecFresh_ = true;  // rate not yet chosen since the last initialisation
    bool g726EncFresh_ = true;
    uint8_t primeHigh_ = 0;
    uint16_t encWord_ = 0;
};

}  // namespace pd
