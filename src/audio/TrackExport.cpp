/*
 * Decodes a track through the decoder service into a sink, and builds export file names.
 * StreamTrack is the one loop. It opens and starts the decoder, begins the sink at the decoder's
 * rate and writes each request's samples. On any failure it stops the decoder and abandons the
 * sink. DecodeTrack and ExportTrackToWav only choose the sink.
 */
#include "audio/TrackExport.h"

#include <cstdio>
#include <cstring>

#include "audio/WavSink.h"

#include <algorithm>

namespace pd {
namespace {

constexpr uint32_t kRequestBytes = 1 << 16;
constexpr size_t kMaxTitleBytes = 100;

}  // namespace

bool StreamTrack(DecoderService& decoder, const TrackHolder& track, PcmSink& sink,
                 std::string* error, const std::function<bool()>& cancelled) {
    // fail only fills *error; giveUp also stops the decoder and abandons the sink, so it is used
    // from sink.begin() on.
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    if (!decoder.Open(track)) return fail("the track cannot be decoded");
    if (!decoder.Start(0)) {
        decoder.Stop();
        return fail("the track cannot be decoded");
    }
    auto giveUp = [&](const std::string& text) {
        decoder.Stop();
        sink.abandon();
        return fail(text);
    };
    if (!sink.begin(static_cast<int>(decoder.SampleRate()))) return giveUp(sink.error());
    // int16_t storage keeps the PCM aligned for reading it back as samples.
    std::vector<int16_t> storage(kRequestBytes / 2);
    uint8_t* const bytes = reinterpret_cast<uint8_t*>(storage.data());
    for (;;) {
        if (cancelled && cancelled()) return giveUp("cancelled");
        const uint32_t got = decoder.Read(bytes, kRequestBytes);
        // When Read returns 0, the count LastReadBytes gives is still written before the loop
        // ends; the min keeps it inside storage, and valid / 2 drops any odd last byte.
        const uint32_t valid = std::min<uint32_t>(got ? got : decoder.LastReadBytes(), kRequestBytes);
        if (valid >= 2 && !sink.write(storage.data(), valid / 2)) return giveUp(sink.error());
        if (got == 0) break;
    }
    // The decoder is stopped before sink.finish(), so it is released even when finishing fails.
    decoder.Stop();
    if (!sink.finish()) {
        sink.abandon();
        return fail(sink.error());
    }
    return true;
}

namespace {

// Keeps every block in memory: for callers that need the samples themselves.
class VectorSink : public PcmSink {
public:
    VectorSink(std::vector<int16_t>& samples, int& rate) : samples_(samples), rate_(rate) {}
    bool begin(int sampleRate) override {
        rate_ = sampleRate;
        return true;
    }
    bool write(const int16_t* samples, size_t count) override {
        samples_.insert(samples_.end(), samples, samples + count);
        return true;
    }
    bool finish() override { return true; }

private:
    std::vector<int16_t>& samples_;
    int& rate_;
};

}  // namespace

bool DecodeTrack(DecoderService& decoder, const TrackHolder& track, std::vector<int16_t>& samples,
                 int& sampleRate) {
    // Both outputs are reset, so a failed open leaves no samples and a rate of 0.
    samples.clear();
    sampleRate = 0;
    VectorSink sink(samples, sampleRate);
    return StreamTrack(decoder, track, sink);
}

bool ExportTrackToWav(DecoderService& decoder, const TrackHolder& track, const std::string& path,
                      std::string* error) {
    WavSink sink(path);
    return StreamTrack(decoder, track, sink, error);
}

std::string ExportFileName(int position, const std::string& titleUtf8) {
    std::string title;
    // Example: position 7 and title "  a/b. " give "a_b" after replacing and trimming, so the name
    // is "007 a_b.wav".
    for (unsigned char c : titleUtf8) {
        if (c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c))
            title += '_';
        else
            title += static_cast<char>(c);
    }
    if (title.size() > kMaxTitleBytes) {
        size_t cut = kMaxTitleBytes;
        // Back up to the start of a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
        title.resize(cut);
    }
    size_t first = title.find_first_not_of(". ");
    title = first == std::string::npos ? std::string() : title.substr(first);
    while (!title.empty() && (title.back() == '.' || title.back() == ' ')) title.pop_back();
    char number[16];
    // %03d pads to at least three digits; larger positions use more.
    std::snprintf(number, sizeof number, "%03d", position);
    return title.empty() ? std::string(number) + ".wav"
                         : std::string(number) + " " + title + ".wav";
}

}  // namespace pd
