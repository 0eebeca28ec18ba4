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
// A jump (Seek, or Start away from the beginning) starts the codec afresh (state carried
// from elsewhere in the track means nothing there and makes G.726 overshoot to full scale);
// for G.726, whose state runs from frame to frame, a seek lets the fresh codec adapt on the
// frame before the target, unheard. The first kFadeMs of the new audio glide from the last
// sample before the jump, so neither the codec nor the cut itself clicks.
// One lock serialises Open, Seek, Read and Stop. The application-wide instance is made on
// first use of instance() and lives until the process ends; tools and tests may make their
// own.
class DecoderService : public PcmDecoder {
public:
    static constexpr size_t kCarryBytes = 60000;
    static constexpr uint32_t kFadeMs = 5;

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
    // After a jump: a fresh codec, and the glide from `from` over the next samples.
    void restartAt(int16_t from);
    // G.726: seeks to the block before ms and decodes it with a fresh codec, unheard, so the
    // codec has adapted to this part of the track when ms is heard; the stream is then at ms.
    // False (stream position undefined) when that cannot be done: seek plainly instead.
    bool warmUpBefore(uint32_t ms);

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
    int mode_ = 0;               // the track's RecordingMode, for restarting the codec
    int16_t lastDecoded_ = 0;    // the latest sample decoded (delivered or carried)
    int16_t glideFrom_ = 0;
    uint32_t glideLength_ = 0;   // samples of the glide after a jump
    uint32_t glideDone_ = 0;
};

}  // namespace pd
