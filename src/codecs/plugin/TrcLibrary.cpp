// The TRC codec library: Opus frames behind the plain C interface of codecs/TrcApi.h.
// SP and FQ: Opus at 8 kHz, narrowband, 20 ms, constant bit rate with a 10- or 17-byte
// payload. HQ: an Opus custom mode (CELT) at 12 kHz with 160-sample frames and a 23-byte
// payload.
#include <opus/opus.h>
#include <opus/opus_custom.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/TrcApi.h"

#define TRC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kNarrowRate = 8000;
constexpr int kWideRate = 12000;
constexpr int kFrame = pd::kTrcFrameSamples;
constexpr int kHqPayload = 23;
// Samples by which the custom-mode decoder's output lags the encoder's input.
constexpr int kHqDelay = 20;
// The voice coder's complexity for SP and FQ (of 0..10).
constexpr int kNarrowComplexity = 6;

struct Codec {
    OpusCustomMode* mode = nullptr;
    OpusDecoder* narrowDec = nullptr;
    OpusCustomDecoder* wideDec = nullptr;
    OpusEncoder* narrowEnc = nullptr;
    OpusCustomEncoder* wideEnc = nullptr;

    // Decoder output gain (1/1024) and its ramp.
    int gain = 1024;
    int targetGain = 1024;
    int rampLeft = 0;

    // Encoder stream.
    int frameBytes = 0;  // 0: no encoder ready
    int payload = 0;
    long long toSkip = 0;     // delay samples still to drop from the input
    long long totalIn = 0;    // samples given since the init
    long long framesOut = 0;  // frames written since the init
    std::vector<opus_int16> pending;

    ~Codec() {
        if (narrowDec) opus_decoder_destroy(narrowDec);
        if (wideDec) opus_custom_decoder_destroy(wideDec);
        if (narrowEnc) opus_encoder_destroy(narrowEnc);
        if (wideEnc) opus_custom_encoder_destroy(wideEnc);
        if (mode) opus_custom_mode_destroy(mode);
    }

    bool ensureMode() {
        if (mode) return true;
        int err = 0;
        mode = opus_custom_mode_create(kWideRate, kFrame, &err);
        return mode && err == OPUS_OK;
    }
};

Codec& codec() {
    static Codec c;
    return c;
}

void applyGain(Codec& c, short* out) {
    if (c.gain == 1024 && c.rampLeft == 0) return;
    for (int i = 0; i < kFrame; ++i) {
        if (c.rampLeft > 0) {
            c.gain += (c.targetGain - c.gain) / c.rampLeft;
            --c.rampLeft;
        }
        const long v = static_cast<long>(out[i]) * c.gain / 1024;
        out[i] = static_cast<short>(std::clamp(v, -32768L, 32767L));
    }
}

bool encodeFrame(Codec& c, const opus_int16* pcm, unsigned char* out) {
    unsigned char payload[pd::kTrcMaxFrameBytes];
    int n;
    if (c.wideEnc) {
        n = opus_custom_encode(c.wideEnc, pcm, kFrame, payload, c.payload);
    } else {
        n = opus_encode(c.narrowEnc, pcm, kFrame, payload, c.payload);
    }
    if (n < 0 || n > c.payload) n = 0;  // cannot happen with a valid encoder; write silence
    std::memset(out, 0, static_cast<size_t>(c.frameBytes));
    out[0] = static_cast<unsigned char>(n);
    std::memcpy(out + 1, payload, static_cast<size_t>(n));
    return true;
}

}  // namespace

TRC_EXPORT int vInitDecoder(void) {
    Codec& c = codec();
    int err = 0;
    if (!c.narrowDec) {
        c.narrowDec = opus_decoder_create(kNarrowRate, 1, &err);
    } else {
        opus_decoder_ctl(c.narrowDec, OPUS_RESET_STATE);
    }
    if (c.ensureMode()) {
        if (!c.wideDec) {
            c.wideDec = opus_custom_decoder_create(c.mode, 1, &err);
        } else {
            opus_custom_decoder_ctl(c.wideDec, OPUS_RESET_STATE);
        }
    }
    return c.narrowDec && c.wideDec ? 1 : 0;
}

TRC_EXPORT int vDecode(short* out, const unsigned char* frame) {
    Codec& c = codec();
    const int length = frame[0];
    int produced = 0;
    if (length == kHqPayload) {
        if (c.wideDec) produced = opus_custom_decode(c.wideDec, frame + 1, length, out, kFrame);
    } else if (length > 0 && length < pd::kTrcFirstFillerByte && c.narrowDec) {
        // A valid packet of another duration is no TRC frame; decode it aside and drop it.
        opus_int16 wide[120 * kNarrowRate / 1000];
        produced = opus_decode(c.narrowDec, frame + 1, length, wide, 120 * kNarrowRate / 1000, 0);
        if (produced == kFrame) std::memcpy(out, wide, sizeof(short) * kFrame);
    }
    if (produced != kFrame) {
        std::memset(out, 0, sizeof(short) * kFrame);
    } else {
        applyGain(c, out);
    }
    return kFrame;
}

TRC_EXPORT int vInitEncoder(int frameBytes) {
    Codec& c = codec();
    c.frameBytes = 0;
    c.pending.clear();
    c.totalIn = c.framesOut = 0;
    if (frameBytes != 11 && frameBytes != 18 && frameBytes != 24) return 0;
    int err = 0;
    int delay = 0;
    if (frameBytes == 24) {
        if (!c.ensureMode()) return 0;
        if (c.narrowEnc) {
            opus_encoder_destroy(c.narrowEnc);
            c.narrowEnc = nullptr;
        }
        if (c.wideEnc) opus_custom_encoder_destroy(c.wideEnc);
        c.wideEnc = opus_custom_encoder_create(c.mode, 1, &err);
        if (!c.wideEnc) return 0;
        opus_custom_encoder_ctl(c.wideEnc, OPUS_SET_VBR(0));
        opus_custom_encoder_ctl(c.wideEnc, OPUS_SET_COMPLEXITY(10));
        delay = kHqDelay;
    } else {
        if (c.wideEnc) {
            opus_custom_encoder_destroy(c.wideEnc);
            c.wideEnc = nullptr;
        }
        if (c.narrowEnc) opus_encoder_destroy(c.narrowEnc);
        c.narrowEnc = opus_encoder_create(kNarrowRate, 1, OPUS_APPLICATION_VOIP, &err);
        if (!c.narrowEnc) return 0;
        const int payload = frameBytes - 1;
        opus_encoder_ctl(c.narrowEnc, OPUS_SET_BITRATE(payload * 8 * kNarrowRate / kFrame));
        opus_encoder_ctl(c.narrowEnc, OPUS_SET_VBR(0));
        opus_encoder_ctl(c.narrowEnc, OPUS_SET_BANDWIDTH(OPUS_BANDWIDTH_NARROWBAND));
        opus_encoder_ctl(c.narrowEnc, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
        // Complexity 6: at these rates complexities 8 to 10 give the very same frames and 6
        // or 7 speech as close to the input (segmental SNR and log-spectral distance no
        // worse) for about 70 % of the encoding time; below 6 the spectrum suffers
        // (bench/TrcComplexityBench.cpp measures it).
        opus_encoder_ctl(c.narrowEnc, OPUS_SET_COMPLEXITY(kNarrowComplexity));
        opus_encoder_ctl(c.narrowEnc, OPUS_GET_LOOKAHEAD(&delay));
    }
    c.frameBytes = frameBytes;
    c.payload = frameBytes - 1;
    c.toSkip = delay;
    return 1;
}

TRC_EXPORT int vEncode(const short* samples, int count, unsigned char* out) {
    Codec& c = codec();
    if (c.frameBytes == 0) return 0;
    int written = 0;
    const bool flush = samples == nullptr || count <= 0;
    if (!flush) {
        c.totalIn += count;
        const int skip = static_cast<int>(std::min<long long>(c.toSkip, count));
        c.toSkip -= skip;
        c.pending.insert(c.pending.end(), samples + skip, samples + count);
    } else {
        const long long frames = (c.totalIn + kFrame - 1) / kFrame;
        const long long missing =
            (frames - c.framesOut) * kFrame - static_cast<long long>(c.pending.size());
        if (missing > 0) c.pending.resize(c.pending.size() + static_cast<size_t>(missing), 0);
    }
    size_t used = 0;
    while (c.pending.size() - used >= static_cast<size_t>(kFrame)) {
        if (flush && c.framesOut >= (c.totalIn + kFrame - 1) / kFrame) break;
        encodeFrame(c, c.pending.data() + used, out + written);
        used += kFrame;
        written += c.frameBytes;
        ++c.framesOut;
    }
    c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<long>(used));
    if (flush) {
        c.pending.clear();
        c.totalIn = c.framesOut = 0;
    }
    return written;
}

TRC_EXPORT void vSet_volume(int gain, int rampSamples) {
    Codec& c = codec();
    c.targetGain = std::clamp(gain, 0, 1 << 20);
    c.rampLeft = std::max(rampSamples, 0);
    if (c.rampLeft == 0) c.gain = c.targetGain;
}
