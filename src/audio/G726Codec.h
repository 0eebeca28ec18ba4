#pragma once
#include <vector>

#include "audio/VoiceCodec.h"
#include "codecs/Ml2302.h"

namespace pd {

// G.726 through the ML2302 call shape: library parameter 9 in LP (16 kbit/s), 11 otherwise
// (32 kbit/s); 8000 Hz. A stored frame is 100 ms: the prefix FF F0 nn 00 (nn the frame's
// length in 16-bit words, 0x66 in LP, 0xCA otherwise) and 200 or 400 bytes of codes. The
// coder state runs on from frame to frame.
class G726Codec : public VoiceCodec {
public:
    static constexpr int kFrameSamples = 800;

    bool InitDecoder(int mode) override;
    bool InitEncoder(int mode) override;
    // Skips the 4-byte prefix and decodes the rest (4 bytes or fewer: 0 samples).
    int Decode(const uint8_t* bytes, int16_t* samplesOut, int byteCount) override;
    // Whole frames; the end of the stream pads the last frame with silence.
    int Encode(const int16_t* samples, uint8_t* bytesOut, int sampleCount) override;

private:
    int writeFrame(const int16_t* samples, uint8_t* out);

    Ml2302 library_;
    int mode_ = 0;
    uint8_t parameter_ = Ml2302::kG726High;
    std::vector<int16_t> pending_;
};

}  // namespace pd
