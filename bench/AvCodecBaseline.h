#pragma once
// ffmpeg's own coders (libavcodec) doing a job of ours on the same samples, as the baseline of
// CodecBench: IMA ADPCM (the WAV flavour, blocks of 1024 bytes) for ADPCM2 and G.726. Header
// only, since every .cpp file of bench/ is a program of its own.
// Contract: AvSeconds returns the best CPU seconds (of the calling thread) of three runs of the job over pcm
// (decode: decoding what ffmpeg's encoder made of pcm; encode: encoding pcm), or 0 when
// libavcodec is not built in or cannot run the job. Not thread-safe.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#ifdef PD_BENCH_WITH_AVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}
#endif

namespace pd::bench {

enum class AvJob { ImaAdpcm, G726 };

#ifdef PD_BENCH_WITH_AVCODEC
namespace detail {

// CPU seconds of the calling thread, so that other work on the machine does not count.
inline double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline AVCodecContext* openCoder(const AVCodec* codec, int rate, int bitRate, int blockAlign) {
    if (!codec) return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, 1);
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->bits_per_coded_sample = bitRate ? bitRate / rate : 4;
    if (bitRate) c->bit_rate = bitRate;
    if (blockAlign) c->block_align = blockAlign;
    if (avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
    return c;
}

// Encodes pcm; packets into out when given. Seconds taken, or -1.
inline double encode(AVCodecContext* c, const std::vector<int16_t>& pcm,
                     std::vector<std::vector<uint8_t>>* out) {
    const int frameSize = c->frame_size > 0 ? c->frame_size : 1024;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    const auto start = threadSeconds();
    bool ok = true;
    for (size_t pos = 0; ok && pos + frameSize <= pcm.size(); pos += frameSize) {
        frame->nb_samples = frameSize;
        frame->format = c->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        frame->sample_rate = c->sample_rate;
        if (av_frame_get_buffer(frame, 0) < 0) ok = false;
        if (!ok) break;
        std::copy(pcm.begin() + pos, pcm.begin() + pos + frameSize,
                  reinterpret_cast<int16_t*>(frame->data[0]));
        if (avcodec_send_frame(c, frame) < 0) ok = false;
        while (ok && avcodec_receive_packet(c, packet) == 0) {
            if (out) out->emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
        av_frame_unref(frame);
    }
    const double seconds = threadSeconds() - start;
    av_packet_free(&packet);
    av_frame_free(&frame);
    return ok ? seconds : -1;
}

inline double decode(AVCodecContext* c, const std::vector<std::vector<uint8_t>>& packets) {
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    const auto start = threadSeconds();
    bool ok = true;
    for (const auto& p : packets) {
        packet->data = const_cast<uint8_t*>(p.data());
        packet->size = static_cast<int>(p.size());
        if (avcodec_send_packet(c, packet) < 0) ok = false;
        while (ok && avcodec_receive_frame(c, frame) == 0) av_frame_unref(frame);
        if (!ok) break;
    }
    const double seconds = threadSeconds() - start;
    packet->data = nullptr;
    av_packet_free(&packet);
    av_frame_free(&frame);
    return ok ? seconds : -1;
}

}  // namespace detail

inline double AvSeconds(AvJob job, bool decodeJob, const std::vector<int16_t>& pcm, int rate,
                        int bitRate) {
    const AVCodecID id = job == AvJob::ImaAdpcm ? AV_CODEC_ID_ADPCM_IMA_WAV : AV_CODEC_ID_ADPCM_G726;
    const int blockAlign = job == AvJob::ImaAdpcm ? 1024 : 0;
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        AVCodecContext* enc = detail::openCoder(avcodec_find_encoder(id), rate, bitRate, blockAlign);
        if (!enc) return 0;
        std::vector<std::vector<uint8_t>> packets;
        double seconds = detail::encode(enc, pcm, decodeJob ? &packets : nullptr);
        const int align = enc->block_align;
        avcodec_free_context(&enc);
        if (decodeJob && seconds >= 0) {
            AVCodecContext* dec = detail::openCoder(avcodec_find_decoder(id), rate, bitRate, align);
            if (!dec) return 0;
            seconds = detail::decode(dec, packets);
            avcodec_free_context(&dec);
        }
        if (seconds < 0) return 0;
        if (best == 0 || seconds < best) best = seconds;
    }
    return best;
}
#else
inline double AvSeconds(AvJob, bool, const std::vector<int16_t>&, int, int) {
    return 0;
}
#endif

}  // namespace pd::bench
