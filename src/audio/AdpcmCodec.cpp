/*
 * Drives the ml2302 library for ADPCM2 tracks. Each Init call picks a parameter from the recording
 * mode and resets the library side. Decode turns one block into samples. Encode buffers samples in
 * pending_ and writes only whole blocks, and a call without samples flushes whatever remains.
 */
#include "audio/AdpcmCodec.h"

#include <algorithm>

namespace pd {
namespace {

uint8_t parameterFor(int mode) {
    // LP selects kAdpcmLow; every other mode selects kAdpcmWide.
    return mode == static_cast<int>(RecordingMode::LP) ? Ml2302::kAdpcmLow : Ml2302::kAdpcmWide;
}

}  // namespace

bool AdpcmCodec::InitDecoder(int mode) {
    mode_ = mode;
    parameter_ = parameterFor(mode);
    library_.ml2302_dec(0, 0, 0, nullptr, 0, nullptr);
    return true;
}

int AdpcmCodec::Decode(const uint8_t* bytes, int16_t* samplesOut, int byteCount) {
    // Takes at most one block and returns 0 below two bytes. The first two bytes go to separate
    // calls, and the rest to the call whose result is returned.
    byteCount = std::min(byteCount, kBlockBytes);
    if (byteCount < 2) return 0;
    library_.ml2302_dec(2, 1, parameter_, bytes, 1, samplesOut);
    library_.ml2302_dec(3, 1, parameter_, bytes + 1, 1, samplesOut);
    return library_.ml2302_dec(4, 1, parameter_, bytes + 2, byteCount - 2, samplesOut);
}

bool AdpcmCodec::InitEncoder(int mode) {
    mode_ = mode;
    parameter_ = parameterFor(mode);
    library_.ml2302_enc(0, 0, 0, nullptr, 0, nullptr);
    pending_.clear();
    blockBytes_ = kBlockBytes;
    // The low parameter uses 2040 samples per block and the wide one uses 1020.
    blockSamples_ = parameter_ == Ml2302::kAdpcmLow ? 2040 : 1020;
    return true;
}

int AdpcmCodec::writeBlock(const int16_t* samples, int count, uint8_t* out) {
    library_.ml2302_enc(2, 1, parameter_, samples, count, out);
    library_.ml2302_enc(3, 1, parameter_, samples, count, out + 1);
    return 2 + library_.ml2302_enc(4, 1, parameter_, samples, count, out + 2);
}

int AdpcmCodec::Encode(const int16_t* samples, uint8_t* bytesOut, int sampleCount) {
    // Nothing is encoded while blockBytes_ is 0, that is, until InitEncoder sets it.
    if (blockBytes_ == 0) return 0;
    const int perBlock = static_cast<int>(blockSamples_);
    int written = 0;
    if (sampleCount <= 0 || !samples) {
        if (!pending_.empty()) {
            written = writeBlock(pending_.data(), static_cast<int>(pending_.size()), bytesOut);
            pending_.clear();
        }
        return written;
    }
    int used = 0;
    if (!pending_.empty()) {
        // Tops up the pending block first. For example, with 1020 per block, 300 pending and 1000
        // new samples, 720 are used, one block is written and the remaining 280 become pending.
        used = std::min(sampleCount, perBlock - static_cast<int>(pending_.size()));
        pending_.insert(pending_.end(), samples, samples + used);
        // If the samples still fall short of a block, they are all kept and nothing is written.
        if (static_cast<int>(pending_.size()) < perBlock) return 0;
        written += writeBlock(pending_.data(), perBlock, bytesOut);
        pending_.clear();
    }
    while (sampleCount - used >= perBlock) {
        // bytesOut must have room for every whole block this call writes.
        written += writeBlock(samples + used, perBlock, bytesOut + written);
        used += perBlock;
    }
    pending_.assign(samples + used, samples + sampleCount);
    return written;
}

}  // namespace pd
