/*
 * Binds the TRC codec library at run time and adapts it to the VoiceCodec interface. Both inits
 * set the mode's frame layout, then load the library. Decode walks one stored block frame by
 * frame. Encode collects the library's frames in frames_ across calls and emits whole blocks with
 * filler. An encode must therefore end with a call that has no samples, to flush the last partial
 * block.
 */
#include "audio/TrcCodec.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/ErrorReport.h"
#include "platform/Paths.h"

namespace pd {

std::string TrcLibraryPath() {
    const char* env = std::getenv(kTrcLibraryEnv);
    // An empty variable counts as unset.
    if (env && *env) return env;
    return ExecutableFolder() + kTrcLibraryName;
}

TrcCodec::~TrcCodec() {
    if (handle_) dlclose(handle_);
}

bool TrcCodec::load() {
    if (!handle_) {
        handle_ = dlopen(TrcLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            ReportText("Can't load trc.dll");
            return false;
        }
    }
    // The symbols are looked up again on every init, even with the handle already open;
    // vSet_volume is optional and not part of the result.
    initDecoder_ = reinterpret_cast<TrcInitDecoderFn>(dlsym(handle_, "vInitDecoder"));
    decode_ = reinterpret_cast<TrcDecodeFn>(dlsym(handle_, "vDecode"));
    initEncoder_ = reinterpret_cast<TrcInitEncoderFn>(dlsym(handle_, "vInitEncoder"));
    encode_ = reinterpret_cast<TrcEncodeFn>(dlsym(handle_, "vEncode"));
    setVolume_ = reinterpret_cast<TrcSetVolumeFn>(dlsym(handle_, "vSet_volume"));
    return initDecoder_ && decode_ && initEncoder_ && encode_;
}

void TrcCodec::setMode(int mode) {
    const bool sp = mode == static_cast<int>(RecordingMode::SP);
    const bool fq = mode == static_cast<int>(RecordingMode::FQ);
    // Block sizes follow: SP 48 x 11 = 528 with no filler, FQ 28 x 18 + 8 = 512, other modes 21 x
    // 24 + 8 = 512.
    frameBytes_ = sp ? 11 : fq ? 18 : 24;
    fillerSkip_ = sp ? 22 : 8;
    framesPerBlock_ = sp ? 48 : fq ? 28 : 21;
    fillerBytes_ = sp ? 0 : 8;
}

bool TrcCodec::InitDecoder(int mode) {
    setMode(mode);
    if (!load()) return false;
    if (setVolume_) setVolume_(1024, 64);
    initDecoder_();
    return true;
}

int TrcCodec::Decode(const uint8_t* bytes, int16_t* samplesOut, int byteCount) {
    if (!decode_) return 0;
    // A frame's length byte may name more payload than the frame holds: decode from a copy
    // that is long enough for any length byte.
    uint8_t frame[kTrcMaxFrameBytes];
    int pos = 0;
    int produced = 0;
    // Input beyond one stored block is ignored, so at most framesPerBlock_ frames (framesPerBlock_
    // x 160 samples) are written.
    byteCount = std::min(byteCount, framesPerBlock_ * frameBytes_ + fillerBytes_);
    while (byteCount - pos >= frameBytes_) {
        if (bytes[pos] >= kTrcFirstFillerByte) {
            pos += fillerSkip_;
            continue;
        }
        std::memcpy(frame, bytes + pos, static_cast<size_t>(frameBytes_));
        std::memset(frame + frameBytes_, 0, sizeof frame - static_cast<size_t>(frameBytes_));
        decode_(samplesOut + produced, frame);
        produced += kTrcFrameSamples;
        pos += frameBytes_;
    }
    return produced;
}

bool TrcCodec::InitEncoder(int mode) {
    setMode(mode);
    frames_.clear();
    blockBytes_ = 0;
    if (!load()) return false;
    // On failure blockBytes_ stays 0, which makes Encode return 0.
    if (!initEncoder_(frameBytes_)) return false;
    blockBytes_ = static_cast<size_t>(framesPerBlock_ * frameBytes_ + fillerBytes_);
    blockSamples_ = static_cast<size_t>(framesPerBlock_ * kTrcFrameSamples);
    return true;
}

int TrcCodec::flushBlock(uint8_t* out, bool withFiller) {
    int n = static_cast<int>(frames_.size());
    std::memcpy(out, frames_.data(), frames_.size());
    if (withFiller) {
        std::memset(out + n, 0xFF, static_cast<size_t>(fillerBytes_));
        n += fillerBytes_;
    }
    frames_.clear();
    return n;
}

int TrcCodec::Encode(const int16_t* samples, uint8_t* bytesOut, int sampleCount) {
    if (blockBytes_ == 0 || !encode_) return 0;
    const bool end = sampleCount <= 0 || !samples;
    int written = 0;
    const size_t blockFrameBytes = static_cast<size_t>(framesPerBlock_ * frameBytes_);
    // Encode in pieces so the frame buffer stays small.
    constexpr int kPiece = 16 * kTrcFrameSamples;
    // Room for the 16 frames of a full piece plus two frames of margin.
    std::vector<uint8_t> coded(static_cast<size_t>((kPiece / kTrcFrameSamples + 2) * frameBytes_));
    int used = 0;
    do {
        const int n = end ? 0 : std::min(kPiece, sampleCount - used);
        const int got = encode_(end ? nullptr : samples + used, n, coded.data());
        used += n;
        for (int f = 0; f < got; f += frameBytes_) {
            frames_.insert(frames_.end(), coded.begin() + f, coded.begin() + f + frameBytes_);
            // A block is flushed as soon as its frames fill it, so bytesOut must hold every block
            // this call completes, 512 or 528 bytes each.
            if (frames_.size() == blockFrameBytes) written += flushBlock(bytesOut + written, true);
        }
    } while (!end && used < sampleCount);
    // The end call writes leftover frames without filler, so the last block may be shorter than a
    // stored block.
    if (end && !frames_.empty()) written += flushBlock(bytesOut + written, false);
    return written;
}

}  // namespace pd
