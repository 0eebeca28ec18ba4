#pragma once
// The C interface of the G.726 encoder library (g726.so, over spandsp), loaded when a track is
// first encoded to G.726 (packing, recording). Left packing: the first code word of a byte in
// its most significant bits; 8000 samples a second.

#ifdef __cplusplus
extern "C" {
#endif

struct PdG726EncoderApi {
    // A new encoder at 16000 or 32000 bit/s (any other rate: 32000); nullptr when out of
    // memory.
    void* (*create)(int bitRate);
    // Encodes count samples into out (count / 4 or count / 2 bytes, rounded up once the
    // stream's last code words are flushed by a count that completes a byte); returns the bytes
    // written. The state runs on across calls.
    int (*encode)(void* encoder, const short* samples, int count, unsigned char* out);
    void (*destroy)(void* encoder);
};

// The library's one exported symbol.
typedef const struct PdG726EncoderApi* (*PdG726EncoderApiFn)(void);
#define PD_G726_API_SYMBOL "pd_g726_encoder_api"

#ifdef __cplusplus
}
#endif
