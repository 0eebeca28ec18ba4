#pragma once
#include <vector>

#include "audio/VoiceCodec.h"
#include "codecs/Ml2302.h"

namespace pd {

// ADPCM2 through the ML2302 call shape. Library parameter 13 in LP (2-bit codes, 6400 Hz),
// 0 otherwise (4-bit codes; SP 8000 Hz, HQ 16000 Hz). A stored block is 512 bytes: the
// 2-byte priming word and 510 bytes of codes (2040 samples in LP, 1020 otherwise).
class AdpcmCodec : public VoiceCodec {
public:
    static constexpr int kBlockBytes = 512;

    bool InitDecoder(int mode) override;
    bool InitEncoder(int mode) override;
    // Priming word from bytes 0 and 1, then the codes of bytes 2 onward; fewer than 2 bytes
    // give 0 samples.
    int Decode(const uint8_t* bytes, int16_t* samplesOut, int byteCount) override;
    int Encode(const int16_t* samples, uint8_t* bytesOut, int sampleCount) override;

private:
    int writeBlock(const int16_t* samples, int count, uint8_t* out);

    Ml2302 library_;
    int mode_ = 0;
    uint8_t parameter_ = 0;
    std::vector<int16_t> pending_;
};

}  // namespace pd
