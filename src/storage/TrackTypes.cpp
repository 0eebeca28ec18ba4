/*
 * Maps codec and recording-mode values to their display names and tells which codecs can be
 * played. Trc and Trc2 share the name "TRC", but only Trc counts as playable.
 */
#include "storage/TrackTypes.h"

namespace pd {

const char* codecName(CodecType codec) {
    switch (codec) {
        case CodecType::Adpcm2:
            return "ADPCM2";
        case CodecType::Adpcm1:
            return "ADPCM1";
        case CodecType::G726:
            return "G.726";
        case CodecType::Trc:
        case CodecType::Trc2:
            return "TRC";
        default:
            return "UNKNOWN";
    }
}

const char* modeName(RecordingMode mode) {
    switch (mode) {
        case RecordingMode::HQ:
            return "HQ";
        case RecordingMode::SP:
            return "SP";
        case RecordingMode::FQ:
            return "FQ";
        default:
            return "LP";
    }
}

bool isPlayable(CodecType codec) {
    // Adpcm1 and Trc2 have names above but are not playable here.
    return codec == CodecType::Adpcm2 || codec == CodecType::G726 || codec == CodecType::Trc;
}

}  // namespace pd
