/*
 * Routes the two Ml2302 entry points to the ADPCM2 and G.726 coders held in the object. Operation
 * 0 resets them. Operations 2 and 3 move an ADPCM2 priming word one byte at a time. Operation 4
 * picks a coder by parameter and runs it. The G.726 coders are reset lazily, on the first
 * operation 4 after an initialisation or when the requested rate changes, so otherwise their state
 * carries across calls.
 */
#include "codecs/Ml2302.h"

namespace pd {
namespace {

bool isAdpcm(uint8_t parameter) {
    return parameter == Ml2302::kAdpcmWide || parameter == Ml2302::kAdpcmLow;
}
bool isG726(uint8_t parameter) {
    return parameter == Ml2302::kG726Low || parameter == Ml2302::kG726High;
}
Adpcm2Width widthOf(uint8_t parameter) {
    return parameter == Ml2302::kAdpcmLow ? Adpcm2Width::TwoBit : Adpcm2Width::Nibble;
}
int rateOf(uint8_t parameter) {
    return parameter == Ml2302::kG726Low ? 16000 : 32000;
}

}  // namespace

int32_t Ml2302::ml2302_dec(uint8_t operation, uint8_t one, uint8_t parameter, const uint8_t* data,
                           int32_t count, int16_t* out) {
    // Operation 0 is accepted whatever the constant argument holds; every other operation needs it
    // to be 1.
    if (operation != 0 && one != 1) return 0;
    switch (operation) {
        case 0:
            adpcmDec_.reset();
            // The G.726 decoder is not reset here; the flag defers that to the next operation 4,
            // which knows the rate to reset to.
            g726DecFresh_ = true;
            primeHigh_ = 0;
            return 0;
        case 2:
        case 3:
            if (!isAdpcm(parameter) || !data || count < 1) return 0;
            // Operation 2 only stores the high byte, and operation 3 joins it to the low byte:
            // high 0x12 and low 0x34 give 0x1234. Operation 3 alone uses the last stored high
            // byte, which is 0 after initialisation.
            if (operation == 2) {
                primeHigh_ = data[0];
            } else {
                adpcmDec_.prime(static_cast<uint16_t>(primeHigh_ << 8 | data[0]));
            }
            return 0;
        case 4: {
            if (!data || !out || count <= 0) return 0;
            const size_t n = static_cast<size_t>(count);
            if (isAdpcm(parameter)) {
                return static_cast<int32_t>(adpcmDec_.decode(widthOf(parameter), data, n, out));
            }
            if (!isG726(parameter)) return 0;
            // Switching between parameters 9 and 11 resets the state for the new rate; staying at
            // one rate keeps it running.
            if (g726DecFresh_ || g726Dec_.bitRate() != rateOf(parameter)) {
                g726Dec_.reset(rateOf(parameter));
                g726DecFresh_ = false;
            }
            return static_cast<int32_t>(g726Dec_.decode(data, n, out));
        }
        default:
            return 0;
    }
}

int32_t Ml2302::ml2302_enc(uint8_t operation, uint8_t one, uint8_t parameter, const int16_t* data,
                           int32_t count, uint8_t* out) {
    if (operation != 0 && one != 1) return 0;
    switch (operation) {
        case 0:
            adpcmEnc_.reset();
            g726EncFresh_ = true;
            return 0;
        case 2:
        case 3:
            if (!isAdpcm(parameter) || !out) return 0;
            // Operation 2 takes a fresh priming word and emits its high byte; operation 3 emits
            // the low byte of the word kept from the last operation 2.
            if (operation == 2) encWord_ = adpcmEnc_.primingWord();
            out[0] = static_cast<uint8_t>(operation == 2 ? encWord_ >> 8 : encWord_ & 0xFF);
            return 1;
        case 4: {
            if (!data || !out || count <= 0) return 0;
            const size_t n = static_cast<size_t>(count);
            if (isAdpcm(parameter)) {
                return static_cast<int32_t>(adpcmEnc_.encode(widthOf(parameter), data, n, out));
            }
            if (!isG726(parameter)) return 0;
            if (g726EncFresh_ || g726Enc_.bitRate() != rateOf(parameter)) {
                // When the encoder cannot be set up, the fresh flag stays set, so the next call
                // tries the reset again.
                if (!g726Enc_.reset(rateOf(parameter))) return 0;
                g726EncFresh_ = false;
            }
            return static_cast<int32_t>(g726Enc_.encode(data, n, out));
        }
        default:
            return 0;
    }
}

}  // namespace pd
