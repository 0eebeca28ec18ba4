// The G.726 encoder library: spandsp's encoder behind the plain C interface of
// codecs/G726Api.h, so that spandsp (and the image libraries it pulls in) is mapped only by a
// process that encodes G.726.
extern "C" {
#include <spandsp.h>
}

#include "codecs/G726Api.h"

namespace {

void* create(int bitRate) {
    return g726_init(nullptr, bitRate == 16000 ? 16000 : 32000, G726_ENCODING_LINEAR,
                     G726_PACKING_LEFT);
}

int encode(void* encoder, const short* samples, int count, unsigned char* out) {
    if (!encoder || !samples || !out || count <= 0) return 0;
    return g726_encode(static_cast<g726_state_t*>(encoder), out, samples, count);
}

void destroy(void* encoder) {
    if (encoder) g726_free(static_cast<g726_state_t*>(encoder));
}

constexpr PdG726EncoderApi kApi = {create, encode, destroy};

}  // namespace

extern "C" __attribute__((visibility("default"))) const PdG726EncoderApi* pd_g726_encoder_api() {
    return &kApi;
}
