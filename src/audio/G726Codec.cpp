/*
 * Wraps the ML2302 library for G.726. parameterFor picks the library parameter from the recording
 * mode, and frameBytesFor gives the stored frame size for it, used by both directions. Decode
 * strips the 4-byte prefix from one frame. Encode gathers samples in pending_ until 800 are at
 * hand and writes whole frames through writeFrame; a call with no samples flushes the remainder
 * padded with zeros. InitDecoder or InitEncoder must run first to reset the library state; Encode
 * writes nothing while blockBytes_ is 0.
 */
#include "audio/G726Codec.h"

#include <algorithm>

namespace pd {
namespace {

uint8_t parameterFor(int mode) {
    return mode == static_cast<int>(RecordingMode::LP) ? Ml2302::kG726Low : Ml2302::kG726High;
}
int frameBytesFor(uint8_t parameter) {
    return parameter == Ml2302::kG726Low ? 204 : 404;
}

}  // namespace

bool G726Codec::InitDecoder(int mode) {
    mode_ = mode;
    parameter_ = parameterFor(mode);
    library_.ml2302_dec(0, 0, 0, nullptr, 0, nullptr);
    return true;
}

int G726Codec::Decode(const uint8_t* bytes, int16_t* samplesOut, int byteCount) {
    // Clamped to one frame, so a longer buffer is never decoded past the frame's end.
    byteCount = std::min(byteCount, frameBytesFor(parameter_));
    if (byteCount <= 4) return 0;
    return library_.ml2302_dec(4, 1, parameter_, bytes + 4, byteCount - 4, samplesOut);
}

bool G726Codec::InitEncoder(int mode) {
    mode_ = mode;
    parameter_ = parameterFor(mode);
    library_.ml2302_enc(0, 0, 0, nullptr, 0, nullptr);
    pending_.clear();
    blockBytes_ = 0;
    // The encoder lives in a library of its own: without it nothing is encoded.
    if (!G726Encoder::available()) return false;
    blockBytes_ = static_cast<size_t>(frameBytesFor(parameter_));
    blockSamples_ = kFrameSamples;
    return true;
}

int G726Codec::writeFrame(const int16_t* samples, uint8_t* out) {
    const int bytes = frameBytesFor(parameter_);
    out[0] = 0xFF;
    out[1] = 0xF0;
    // The frame length in 16-bit words: 204 / 2 = 102 in LP.
    out[2] = static_cast<uint8_t>(bytes / 2);
    out[3] = 0x00;
    return 4 + library_.ml2302_enc(4, 1, parameter_, samples, kFrameSamples, out + 4);
}

int G726Codec::Encode(const int16_t* samples, uint8_t* bytesOut, int sampleCount) {
    if (blockBytes_ == 0) return 0;
    int written = 0;
    if (sampleCount <= 0 || !samples) {
        if (!pending_.empty()) {
            pending_.resize(kFrameSamples, 0);
            written = writeFrame(pending_.data(), bytesOut);
            pending_.clear();
        }
        return written;
    }
    int used = 0;
    if (!pending_.empty()) {
        // Tops up a partial frame first: with 300 pending and 1000 given, 500 complete the frame
        // and 500 remain for the loop.
        used = std::min(sampleCount, kFrameSamples - static_cast<int>(pending_.size()));
        pending_.insert(pending_.end(), samples, samples + used);
        // Still short of a frame: the samples stay pending and nothing is written.
        if (static_cast<int>(pending_.size()) < kFrameSamples) return 0;
        written += writeFrame(pending_.data(), bytesOut);
        pending_.clear();
    }
    while (sampleCount - used >= kFrameSamples) {
        written += writeFrame(samples + used, bytesOut + written);
        used += kFrameSamples;
    }
    // The tail below one frame waits for the next call or the flush.
    pending_.assign(samples + used, samples + sampleCount);
    return written;
}

}  // namespace pd
