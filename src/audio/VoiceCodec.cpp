/*
 * Provides the neutral codec base, a factory that chooses the codec by type, per-codec rate and
 * block-size tables, and helpers that run a codec over a whole buffer.
 */
#include "audio/VoiceCodec.h"

#include <algorithm>

#include "audio/AdpcmCodec.h"
#include "audio/G726Codec.h"
#include "audio/TrcCodec.h"

namespace pd {

bool VoiceCodec::InitDecoder(int) {
    return true;
}
bool VoiceCodec::InitEncoder(int) {
    return true;
}
int VoiceCodec::Decode(const uint8_t*, int16_t*, int) {
    return 0;
}
int VoiceCodec::Encode(const int16_t*, uint8_t*, int) {
    return 0;
}

// Unknown codec types get the neutral base, whose inits succeed and whose Decode and Encode
// produce nothing.
std::unique_ptr<VoiceCodec> MakeVoiceCodec(CodecType codec) {
    switch (codec) {
        case CodecType::Adpcm2:
            return std::make_unique<AdpcmCodec>();
        case CodecType::G726:
            return std::make_unique<G726Codec>();
        case CodecType::Trc:
            return std::make_unique<TrcCodec>();
        default:
            return std::make_unique<VoiceCodec>();
    }
}

int CodecSampleRate(CodecType codec, RecordingMode mode) {
    switch (codec) {
        case CodecType::Adpcm2:
            // ADPCM2 gives 6400 Hz in LP, 8000 in SP and 16000 in any other mode.
            return mode == RecordingMode::LP ? 6400 : mode == RecordingMode::SP ? 8000 : 16000;
        case CodecType::Trc:
            return mode == RecordingMode::SP || mode == RecordingMode::FQ ? 8000 : 12000;
        case CodecType::G726:
            return 8000;
        default:
            return 0;
    }
}

int CodecBlockBytes(CodecType codec, RecordingMode mode) {
    switch (codec) {
        case CodecType::Adpcm2:
            return 512;
        case CodecType::Trc:
            return mode == RecordingMode::SP ? 528 : 512;
        case CodecType::G726:
            return mode == RecordingMode::LP ? 204 : 404;
        default:
            return 0;
    }
}

std::vector<uint8_t> EncodeAll(VoiceCodec& codec, RecordingMode mode,
                               const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    if (!codec.InitEncoder(static_cast<int>(mode))) return out;
    // The extra EncodeBound(0) leaves room for the end call that flushes held frames.
    out.resize(codec.EncodeBound(samples.size()) + codec.EncodeBound(0));
    size_t used = 0;
    if (!samples.empty()) {
        used += static_cast<size_t>(
            codec.Encode(samples.data(), out.data(), static_cast<int>(samples.size())));
    }
    // The end call runs even for empty input, so any frames the codec still holds are written.
    used += static_cast<size_t>(codec.Encode(nullptr, out.data() + used, 0));
    out.resize(used);
    return out;
}

std::vector<int16_t> DecodeAll(VoiceCodec& codec, RecordingMode mode,
                               const std::vector<uint8_t>& stored, int blockBytes) {
    std::vector<int16_t> out;
    // A block size of 0 or less returns an empty result, since pos would never advance.
    if (blockBytes <= 0 || !codec.InitDecoder(static_cast<int>(mode))) return out;
    // A TRC SP block, 48 frames of 160 samples, fills 7680 of these 8192 samples.
    std::vector<int16_t> block(8192);
    for (size_t pos = 0; pos < stored.size(); pos += static_cast<size_t>(blockBytes)) {
        // The last block may be shorter than blockBytes and is passed with its true length.
        const int n = static_cast<int>(std::min(stored.size() - pos, size_t(blockBytes)));
        const int got = codec.Decode(stored.data() + pos, block.data(), n);
        out.insert(out.end(), block.begin(), block.begin() + got);
    }
    return out;
}

}  // namespace pd
