#include "codecs/G726Coder.h"

#include <new>

extern "C" {
#include <spandsp.h>
#include <spandsp/private/bitstream.h>
#include <spandsp/private/g726.h>
}

namespace pd {
namespace {

int normalRate(int bitRate) {
    return bitRate == 16000 ? 16000 : 32000;
}

// spandsp keeps the last reconstructed signal value (a 16-bit quantity before the final
// shift to the linear output) in its state as a small float: bit 10 and up the sign, bits 9-6
// the exponent (number of significant bits of the magnitude), bits 5-0 the mantissa; the
// value 0xFC20 stands for -32768. The linear output is that value times four, wrapped to 16
// bits, so it is exact only while the magnitude stays below 8192 (exponent below 14).
inline int16_t saturated(int16_t wrapped, int16_t lastFloat) {
    const uint16_t f = static_cast<uint16_t>(lastFloat);
    if (f == 0xFC20) return -32768;
    const int exponent = (f >> 6) & 0x0F;
    if (exponent < 14) return wrapped;
    return lastFloat < 0 ? int16_t{-32768} : int16_t{32767};
}

}  // namespace

G726Decoder::G726Decoder()
    : state_(g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_NONE)) {
    if (!state_) throw std::bad_alloc();
}

G726Decoder::~G726Decoder() {
    g726_free(state_);
}

void G726Decoder::reset(int bitRate) {
    bitRate_ = normalRate(bitRate);
    g726_init(state_, bitRate_, G726_ENCODING_LINEAR, G726_PACKING_NONE);
}

size_t G726Decoder::decode(const uint8_t* data, size_t count, int16_t* out) {
    g726_state_t* s = state_;
    const g726_decoder_func_t decodeOne = s->dec_func;
    int16_t* o = out;
    if (bitRate_ == 16000) {
        for (size_t n = 0; n < count; ++n) {
            const unsigned b = data[n];
            for (int shift = 6; shift >= 0; shift -= 2) {
                const int16_t v = decodeOne(s, static_cast<uint8_t>((b >> shift) & 3));
                *o++ = saturated(v, s->sr[0]);
            }
        }
    } else {
        for (size_t n = 0; n < count; ++n) {
            const unsigned b = data[n];
            int16_t v = decodeOne(s, static_cast<uint8_t>(b >> 4));
            *o++ = saturated(v, s->sr[0]);
            v = decodeOne(s, static_cast<uint8_t>(b & 15));
            *o++ = saturated(v, s->sr[0]);
        }
    }
    return static_cast<size_t>(o - out);
}

G726Encoder::G726Encoder()
    : state_(g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_LEFT)) {
    if (!state_) throw std::bad_alloc();
}

G726Encoder::~G726Encoder() {
    g726_free(state_);
}

void G726Encoder::reset(int bitRate) {
    bitRate_ = normalRate(bitRate);
    g726_init(state_, bitRate_, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
}

size_t G726Encoder::encode(const int16_t* samples, size_t count, uint8_t* out) {
    if (count == 0) return 0;
    return static_cast<size_t>(g726_encode(state_, out, samples, static_cast<int>(count)));
}

}  // namespace pd
