#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/PcmDecoder.h"
#include "audio/TrackStream.h"
#include "audio/VoiceCodec.h"

namespace pd {

// The program's source of decoded PCM (see PcmDecoder for the lifecycle and threads): pairs
// the TrackStream and VoiceCodec of the track's codec (ADPCM2, G.726, TRC), decodes one
// stored block at a time and keeps the samples that did not fit into a request (at most
// 60,000 bytes) for the next request. Open and Seek keep the carried samples only as Open
// empties them; Start and Seek do not.
// One lock serialises Open, Seek, Read and Stop. The application-wide instance is made on
// first use of instance() and lives until the process ends; tools and tests may make their
// own.
class DecoderService : public PcmDecoder {
public:
    static constexpr size_t kCarryBytes = 60000;

    static DecoderService& instance();

    DecoderService();
    ~DecoderService() override;

    // Replaces the stream and codec by the pair for track.info.codec (any other codec: false)
    // and prepares them (the codec's InitDecoder false: false). Opens no file.
    bool Open(const TrackHolder& track) override;
    uint32_t SampleRate() const override;
    bool Start(uint32_t ms) override;
    bool Seek(uint32_t ms) override;
    uint32_t Read(uint8_t* buffer, uint32_t bytes) override;
    void Stop() override;

    // Bytes the last Read wrote into its buffer. It equals Read's result except for the
    // request that reached the end of the track: that one returns 0 but may have written
    // valid PCM before the end, which this count tells (so an export keeps the last samples).
    uint32_t LastReadBytes() const { return lastReadBytes_; }
    // Samples decoded but not yet delivered.
    size_t CarriedSamples() const { return carryBytes_ / 2; }
    bool IsActive() const { return active_; }

private:
    // Decodes the next stored block into scratch_; the samples produced, 0 at the end.
    int decodeBlock();

    mutable std::mutex lock_;
    std::unique_ptr<TrackStream> stream_;
    std::unique_ptr<VoiceCodec> codec_;
    CodecType codecType_ = CodecType::Unknown;  // the kind of codec_
    std::atomic<bool> active_{false};
    std::vector<uint8_t> carry_;
    size_t carryBytes_ = 0;
    std::vector<uint8_t> block_;
    std::vector<int16_t> scratch_;
    uint32_t lastReadBytes_ = 0;
};

}  // namespace pd
