/*
 * Turns a track into PCM on request. Open builds the stream for the track's codec and keeps a
 * codec object of the same kind. Start or Seek place the stream and restart the codec. Read pulls
 * stored blocks through decodeBlock into scratch_, hands out what fits and carries the rest to the
 * next Read. decodeBlock also applies the glide after a jump, from glideFrom_ over glideLength_
 * samples, which restartAt and Seek set. Open must come before Start, and Seek and Read do nothing
 * until Start has set active_; Stop clears it.
 */
#include "audio/DecoderService.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/AdpcmTrackStream.h"
#include "audio/G726TrackStream.h"
#include "audio/TrcTrackStream.h"

namespace pd {
namespace {

constexpr size_t kBlockBufferBytes = 2048;
constexpr size_t kScratchBytes = 160000;

// Any codec without a stream type gives nullptr, which makes Open fail.
std::unique_ptr<TrackStream> makeStream(CodecType codec) {
    switch (codec) {
        case CodecType::Adpcm2:
            return std::make_unique<AdpcmTrackStream>();
        case CodecType::G726:
            return std::make_unique<G726TrackStream>();
        case CodecType::Trc:
            return std::make_unique<TrcTrackStream>();
        default:
            return nullptr;
    }
}

}  // namespace

// A function-local static: made once, thread-safely, on the first call.
DecoderService& DecoderService::instance() {
    static DecoderService service;
    return service;
}

DecoderService::DecoderService() = default;

DecoderService::~DecoderService() = default;

bool DecoderService::Open(const TrackHolder& track) {
    std::lock_guard<std::mutex> guard(lock_);
    // The old stream goes before anything else, so a failed Open leaves no stream and Read returns
    // 0.
    stream_.reset();
    carryBytes_ = 0;
    // The buffers are made for the first track, not with the service: a program that plays
    // nothing never holds them.
    if (carry_.empty()) {
        carry_.resize(kCarryBytes);
        block_.resize(kBlockBufferBytes);
        // scratch_ holds int16_t, so the byte size is halved: 80,000 samples.
        scratch_.resize(kScratchBytes / 2);
    }
    stream_ = makeStream(track.info.codec);
    if (!stream_) return false;
    // A codec of the same kind is kept (InitDecoder resets it): TRC keeps its library loaded
    // from one track to the next.
    if (!codec_ || codecType_ != track.info.codec) {
        codec_ = MakeVoiceCodec(track.info.codec);
        codecType_ = track.info.codec;
    }
    stream_->Setup(track);
    mode_ = static_cast<int>(track.info.mode);
    lastDecoded_ = 0;
    glideLength_ = glideDone_ = 0;
    if (!codec_->InitDecoder(mode_)) return false;
    // A stream whose Setup left the rate at 0 cannot be played.
    return stream_->SampleRate() != 0;
}

uint32_t DecoderService::SampleRate() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stream_ ? stream_->SampleRate() : 0;
}

bool DecoderService::Start(uint32_t ms) {
    active_ = true;
    std::lock_guard<std::mutex> guard(lock_);
    if (!stream_) return false;
    if (ms > 0) {
        // A start past the beginning glides up from silence (0), so the first samples of the fresh
        // codec do not click.
        restartAt(0);
    } else if (codec_) {
        codec_->InitDecoder(mode_);  // the state of an earlier run means nothing here
        glideLength_ = glideDone_ = 0;
    }
    return stream_->OpenAt(ms);
}

bool DecoderService::Seek(uint32_t ms) {
    if (!active_) return false;
    std::lock_guard<std::mutex> guard(lock_);
    if (!stream_) return false;
    // Taken before the warm-up, which decodes a block and so overwrites lastDecoded_.
    const int16_t from = lastDecoded_;
    if (!warmUpBefore(ms)) {
        if (!stream_->SeekMs(ms)) return false;
        if (codec_) codec_->InitDecoder(mode_);
    }
    glideFrom_ = from;
    // For example 8000 Hz and kFadeMs 5 give a 40-sample glide.
    glideLength_ = stream_->SampleRate() * kFadeMs / 1000;
    glideDone_ = 0;
    return true;
}

bool DecoderService::warmUpBefore(uint32_t ms) {
    // Only G.726 carries codec state across frames, so only it gets a warm-up; the byte rate must
    // be positive to turn bytes back into ms.
    if (codecType_ != CodecType::G726 || !codec_ || stream_->ByteRate() <= 0) return false;
    const int64_t target = stream_->BlockOffsetForMs(ms);
    const int64_t block = stream_->BlockSize();
    if (target < block || target > stream_->LengthLimit()) return false;
    // Rounded up, so the time maps back to the offset of the block before, not one earlier. For LP
    // G.726 (2040 bytes a second, 204-byte blocks) and a target of 2040, the earlier offset 1836
    // gives 900 ms.
    const double earlierMs = std::ceil(static_cast<double>(target - block) * 1000.0 /
                                       stream_->ByteRate());
    if (!stream_->SeekMs(static_cast<uint32_t>(earlierMs)) ||
        stream_->Position() != target - block) {
        return false;
    }
    codec_->InitDecoder(mode_);
    glideLength_ = 0;  // the warm-up block is decoded as it is, and not heard
    decodeBlock();
    // After one block the stream should sit exactly at the target; anything else makes Seek fall
    // back to a plain seek.
    return stream_->Position() == target;
}

void DecoderService::restartAt(int16_t from) {
    if (codec_) codec_->InitDecoder(mode_);
    glideFrom_ = from;
    glideLength_ = stream_ ? stream_->SampleRate() * kFadeMs / 1000 : 0;
    glideDone_ = 0;
}

int DecoderService::decodeBlock() {
    const int got = stream_->ReadBlock(block_.data());
    if (got <= 0) return 0;
    const int samples = codec_->Decode(block_.data(), scratch_.data(), got);
    // The glide after a jump: from the sample before it to the new audio, linearly.
    for (int i = 0; i < samples && glideDone_ < glideLength_; ++i, ++glideDone_) {
        const int32_t from = glideFrom_, to = scratch_[static_cast<size_t>(i)];
        // step runs 1..glideLength_ over steps = glideLength_ + 1, so with 40 glide samples the
        // first is 1/41 of the way to the new audio and the last 40/41. glideDone_ persists, so a
        // glide may span several blocks.
        const int32_t step = static_cast<int32_t>(glideDone_) + 1;
        const int32_t steps = static_cast<int32_t>(glideLength_) + 1;
        scratch_[static_cast<size_t>(i)] = static_cast<int16_t>(from + (to - from) * step / steps);
    }
    if (samples > 0) lastDecoded_ = scratch_[static_cast<size_t>(samples) - 1];
    return samples;
}

uint32_t DecoderService::Read(uint8_t* buffer, uint32_t bytes) {
    lastReadBytes_ = 0;
    if (!active_) return 0;
    std::lock_guard<std::mutex> guard(lock_);
    if (!stream_ || !codec_) return 0;
    size_t n = bytes;
    // More carried than asked for: served from the carry alone, and the rest is moved to its
    // front. Equal sizes fall through, empty the carry and skip the loop.
    if (carryBytes_ > n) {
        std::memcpy(buffer, carry_.data(), n);
        std::memmove(carry_.data(), carry_.data() + n, carryBytes_ - n);
        carryBytes_ -= n;
        lastReadBytes_ = bytes;
        return bytes;
    }
    size_t done = carryBytes_;
    std::memcpy(buffer, carry_.data(), carryBytes_);
    carryBytes_ = 0;
    n -= done;
    while (n > 0) {
        const int samples = decodeBlock();
        if (samples <= 0) {
            lastReadBytes_ = static_cast<uint32_t>(done);
            // The end of the track: 0 is returned, though done bytes may already be in the buffer;
            // lastReadBytes_ tells how many.
            return 0;
        }
        const size_t produced = static_cast<size_t>(samples) * 2;
        const uint8_t* pcm = reinterpret_cast<const uint8_t*>(scratch_.data());
        if (produced <= n) {
            std::memcpy(buffer + done, pcm, produced);
            done += produced;
            n -= produced;
        } else {
            std::memcpy(buffer + done, pcm, n);
            // Capped at the carry's 60,000 bytes.
            carryBytes_ = std::min(produced - n, carry_.size());
            std::memcpy(carry_.data(), pcm + n, carryBytes_);
            done += n;
            n = 0;
        }
    }
    lastReadBytes_ = static_cast<uint32_t>(done);
    return static_cast<uint32_t>(done);
}

void DecoderService::Stop() {
    std::lock_guard<std::mutex> guard(lock_);
    active_ = false;
    // The stream is closed but kept, so Start can open it again.
    if (stream_) stream_->Close();
}

}  // namespace pd
