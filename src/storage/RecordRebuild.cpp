/*
 * Builds the track details of a voice object file from its first 64 bytes and its size, for
 * rebuilding a record that has none. fileCodecName picks the codec, a header byte picks the mode,
 * and the data size and duration follow from these.
 */
#include "storage/RecordRebuild.h"

#include <cstdio>

#include "platform/Paths.h"
#include "storage/RecordCheck.h"
#include "storage/TkmRecord.h"

namespace pd {

bool trackInfoFromVoiceFile(const std::string& path, TrackInfo& info) {
    unsigned char head[64] = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    const long long size = FileSize(path);
    const std::string codec = fileCodecName(head, got);
    // Any failure after this point returns false with info already reset to defaults.
    info = TrackInfo{};
    if (codec == "G.726") {
        // Only these two byte values are accepted as G.726, and each selects one mode.
        if (head[2] != 102 && head[2] != 202) return false;
        info.codec = CodecType::G726;
        info.mode = head[2] == 102 ? RecordingMode::LP : RecordingMode::SP;
        info.headerBytes = 0;
    } else if (codec == "ADPCM2" || codec == "TRC") {
        // This also rejects a file whose size could not be read.
        if (size < static_cast<long long>(kVoiceHeaderBytes)) return false;
        // Byte 36 selects the mode: 0 and 1 map to the two lower modes, and any other value maps
        // to HQ.
        const int level = head[36];
        info.headerBytes = kVoiceHeaderBytes;
        if (codec == "ADPCM2") {
            info.codec = CodecType::Adpcm2;
            info.mode = level == 0 ? RecordingMode::LP : level == 1 ? RecordingMode::SP : RecordingMode::HQ;
        } else {
            info.codec = CodecType::Trc;
            info.mode = level == 0 ? RecordingMode::SP : level == 1 ? RecordingMode::FQ : RecordingMode::HQ;
        }
    } else {
        return false;
    }
    info.dataBytes = static_cast<int32_t>(size - static_cast<long long>(info.headerBytes));
    // A record is built only so that nominalDurationMs can read its codec and mode. The duration
    // uses the data bytes after the header.
    const tkm::Record shape = tkm::buildRecord(1, info, 1);
    info.durationMs = static_cast<uint32_t>(nominalDurationMs(shape, static_cast<uint64_t>(info.dataBytes)));
    return true;
}

}  // namespace pd
