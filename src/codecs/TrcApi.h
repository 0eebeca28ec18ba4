#pragma once
// The C interface of the TRC codec library, a shared library loaded at run time (see
// docs/FORMATS.md for the frame format). Every function works on one decoder and one encoder
// per process; none is thread-safe, so one stream uses the library at a time.

#ifdef __cplusplus
extern "C" {
#endif

// Prepares the decoder for a new stream (the three modes share it: a frame says its own
// mode through its length byte). Returns 1, or 0 when the codec could not be set up (every
// frame then decodes to silence).
typedef int (*TrcInitDecoderFn)(void);

// Decodes one frame into exactly 160 samples at out and returns 160. frame[0] is the
// payload length L (below 0xC0) and frame[1..L] must be readable. A frame that does not
// decode (or a length of 0xC0 or more) gives 160 samples of silence.
typedef int (*TrcDecodeFn)(short* out, const unsigned char* frame);

// Prepares the encoder for a new stream with frames of frameBytes bytes: 11 (SP), 18 (FQ)
// or 24 (HQ). Returns 1, or 0 for another size or when the codec could not be set up.
typedef int (*TrcInitEncoderFn)(int frameBytes);

// Encodes count samples (8 kHz for SP and FQ, 12 kHz for HQ) and writes every frame that
// became complete to out, which must have room for count / 160 + 2 frames. The codec's delay
// is taken out here: decoded frames line up with the input. samples == 0 or count == 0 ends
// the stream: the rest is padded with silence to ceil(total samples / 160) frames in all.
// Returns the bytes written (a multiple of the frame size), 0 before a successful init.
typedef int (*TrcEncodeFn)(const short* samples, int count, unsigned char* out);

// Output gain of the decoder in 1/1024 (1024: unity), reached linearly over rampSamples
// samples of decoded output (0: at once). Optional for callers.
typedef void (*TrcSetVolumeFn)(int gain, int rampSamples);

#ifdef __cplusplus
}

namespace pd {

// File name of the library; the program looks for it in its own folder.
constexpr const char* kTrcLibraryName = "trc.so";
// When set, the full path of the library to load instead (tests, portable use).
constexpr const char* kTrcLibraryEnv = "POCKETDECK_TRC";

constexpr int kTrcFrameSamples = 160;
constexpr int kTrcFirstFillerByte = 0xC0;  // a byte from here up starts filler, not a frame
constexpr int kTrcMaxFrameBytes = 0xC0;    // length byte + the longest payload it can name

}  // namespace pd
#endif
