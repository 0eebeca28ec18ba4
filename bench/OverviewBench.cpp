// Finding and seeing a message. Aims:
//   EnvelopeOneHourG726   the overview's peak envelope of a one-hour G.726 SP track (a chain
//                         of voice object files), decoded from the store: at most 2 s of CPU;
//   RenderStrip           one repaint of the edit window's strip (461 x 28 at 2x, so
//                         922 x 56 device pixels, with every mark): at most 2 ms;
//   FilterKeystroke       the track list's filter over 999 titles, one keystroke (the query
//                         grows by a letter; the list's entries are folded once): at most 5 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/DecoderService.h"
#include "audio/OverviewPicture.h"
#include "audio/PeakEnvelope.h"
#include "operations/PackageWriter.h"
#include "operations/TrackFilter.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace {

// One minute of voice-like sound with pauses, coded and repeated to an hour.
pd::EncodedTrack oneHourG726() {
    // The minute is coded at 8000 samples a second, the rate that the envelope and strip
    // benchmarks below also assume.
    const int rate = 8000;
    std::vector<int16_t> minute(static_cast<size_t>(rate) * 60);
    double phase = 0;
    for (size_t i = 0; i < minute.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        phase += 2 * M_PI * (140 + 40 * std::sin(2 * M_PI * 0.7 * t)) / rate;
        // A squared sine over each 0.25 s period makes four syllables a second, each rising from 0
        // to a peak of 1 at t = 0.125 and back to 0.
        const double syllables = std::pow(std::sin(M_PI * std::fmod(t, 0.25) / 0.25), 2);
        // Sound fills the first 7 s of every 10 s and the last 3 s are zeros, so the minute
        // carries six silences for the envelope to find as pauses.
        const double talking = std::fmod(t, 10.0) < 7.0 ? 1.0 : 0.0;
        minute[i] = static_cast<int16_t>(8000 * syllables * talking *
                                         (std::sin(phase) + 0.5 * std::sin(3 * phase)));
    }
    pd::EncodedTrack one;
    pd::EncodeTrack(pd::CodecType::G726, pd::RecordingMode::SP, minute.data(), minute.size(), rate,
                    one);
    pd::EncodedTrack hour;
    // Only the coded bytes are repeated, so the hour's duration is set by hand after the loop.
    for (int m = 0; m < 60; ++m) hour.audio.insert(hour.audio.end(), one.audio.begin(), one.audio.end());
    hour.durationMs = 3600 * 1000;
    return hour;
}

void EnvelopeOneHourG726(benchmark::State& state) {
    std::string root = pd::PrivateTempRoot() + "overview-bench-XXXXXX";
    if (!::mkdtemp(root.data())) {
        state.SkipWithError("no working folder");
        return;
    }
    root += "/";
    pd::ensureVoiceLayout(root);
    pd::VoiceCard card;
    card.scan(root);
    pd::VoiceFolder* folder = card.folderAt(0);
    pd::TrackInfo info;
    info.title1 = "hour";
    const int mob =
        pd::RecordTrack(*folder, pd::CodecType::G726, pd::RecordingMode::SP, info, oneHourG726());
    pd::TrackHolder track;
    track.rootPath = root;
    track.folder = folder;
    track.mob = mob;
    folder->readInfo(mob, track.info);
    pd::DecoderService decoder;
    size_t pauses = 0;
    for (auto _ : state) {
        // A fresh builder each iteration keeps each pass's peaks and skipped ranges apart, so the
        // count read below covers one decode of the hour.
        pd::PeakEnvelopeBuilder builder(track.info.durationMs);
        if (!pd::ComputePeakEnvelope(decoder, track, builder)) state.SkipWithError("decode failed");
        pauses = builder.snapshot().skipped.size();
    }
    state.counters["pauses"] = static_cast<double>(pauses);
    pd::removeTree(root);
}
// Process CPU time rather than the calling thread's, so work done on other threads of the process
// during decoding is counted too.
BENCHMARK(EnvelopeOneHourG726)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

void RenderStrip(benchmark::State& state) {
    pd::PeakEnvelope env;
    env.sampleRate = 8000;
    // Rounds up so that 4096 bins cover the hour: 3600 × 8000 = 28,800,000 samples gives 7031.25
    // per bin, taken as 7032.
    env.samplesPerBin = (3600u * 8000 + 4095) / 4096;
    for (int i = 0; i < 4096; ++i) env.peaks.push_back(static_cast<uint8_t>((i * 37) % 200));
    // One skipped range from 7.1 s to 9.9 s in every 10 s, 360 in all, like the pauses of the
    // generated hour.
    for (uint32_t s = 0; s < 3600; s += 10) env.skipped.push_back({s * 1000 + 7100, s * 1000 + 9900});
    env.complete = true;
    pd::OverviewMarks marks;
    marks.durationMs = 3600 * 1000;
    marks.positionMs = 1800 * 1000;
    marks.resumeMs = 1200 * 1000;
    marks.heardMs = 1800 * 1000;
    pd::RgbaImage image;
    // 922 × 56 is the 461 × 28 strip at the scale factor 2 passed to RenderOverview.
    image.resize(922, 56);
    for (auto _ : state) {
        pd::RenderOverview(env, marks, pd::OverviewColours{}, 2, image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(RenderStrip)->Unit(benchmark::kMicrosecond);

void FilterKeystroke(benchmark::State& state) {
    const char* words[] = {"Morning", "call", "from", "the", "office", "Dentist", "appointment",
                           "parcel", "Grandma", "birthday", "meeting", "notes", "garden"};
    std::vector<pd::TrackFilterEntry> entries;
    // Word steps of 1, 7 and 5 modulo 13 vary the titles, and the trailing index makes each of the
    // 999 distinct; the date fields cycle independently.
    for (int i = 0; i < 999; ++i) {
        std::string t1 = std::string(words[i % 13]) + " " + words[(i * 7) % 13] + " " +
                         words[(i * 5) % 13] + " " + std::to_string(i);
        pd::TrackInfo date;
        date.year = 2020 + i % 6;
        date.month = 1 + i % 12;
        date.day = 1 + i % 28;
        date.hour = i % 24;
        date.minute = i % 60;
        entries.push_back(pd::MakeTrackFilterEntry(t1, "ｶﾞｰﾃﾞﾝ " + t1, date));
    }
    const std::string typed = "grandma birthday 2023";
    size_t length = 1;
    size_t shown = 0;
    for (auto _ : state) {
        // Only the filter is built per keystroke; the entries were folded once above, outside the
        // timed loop.
        pd::TrackFilter filter(typed.substr(0, length));
        shown = filter.matching(entries).size();
        benchmark::DoNotOptimize(shown);
        // The query grows by one letter each iteration and wraps from its full 21 letters back to
        // one.
        length = length % typed.size() + 1;
    }
}
BENCHMARK(FilterKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
