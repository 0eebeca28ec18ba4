// Export of a one-hour G.726 track (SP, a chain of eight voice object files) into a WAV file,
// the path the command-line export takes. Aim: under 4 seconds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/DecoderService.h"
#include "audio/TrackExport.h"
#include "operations/PackageWriter.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace {

// One minute of coded voice-like sound, repeated to an hour (the coder's state simply runs
// on across the joins).
pd::EncodedTrack oneHourG726() {
    const int rate = 8000;
    std::vector<int16_t> minute(static_cast<size_t>(rate) * 60);
    double phase = 0;
    for (size_t i = 0; i < minute.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        phase += 2 * M_PI * (140 + 40 * std::sin(2 * M_PI * 0.7 * t)) / rate;
        const double envelope = std::pow(std::sin(M_PI * std::fmod(t, 0.25) / 0.25), 2);
        minute[i] = static_cast<int16_t>(
            8000 * envelope *
            (std::sin(phase) + 0.5 * std::sin(3 * phase) + 0.25 * std::sin(7 * phase)));
    }
    pd::EncodedTrack one;
    pd::EncodeTrack(pd::CodecType::G726, pd::RecordingMode::SP, minute.data(), minute.size(), rate,
                    one);
    pd::EncodedTrack hour;
    for (int m = 0; m < 60; ++m)
        hour.audio.insert(hour.audio.end(), one.audio.begin(), one.audio.end());
    hour.durationMs = 3600 * 1000;
    return hour;
}

void ExportOneHourG726(benchmark::State& state) {
    std::string root = pd::PrivateTempRoot() + "export-bench-XXXXXX";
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
    state.counters["files"] = folder->partCount(mob);
    const std::string out = root + "hour.wav";

    pd::DecoderService decoder;
    for (auto _ : state) {
        if (!pd::ExportTrackToWav(decoder, track, out)) state.SkipWithError("export failed");
    }
    state.counters["seconds"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter(
        3600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    pd::removeTree(root);
}
BENCHMARK(ExportOneHourG726)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace
