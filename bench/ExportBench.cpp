// Export of a one-hour G.726 track (SP and LP, a chain of voice object files) into a WAV file,
// the path the command-line export takes, against ffmpeg's G.726 decoder (libavcodec, when
// built in) decoding the same hour of audio coded by ffmpeg's own G.726 encoder, in the same
// run. Both sides in CPU seconds of the working thread, so the machine's load does not count.
// Aims: under 4 seconds; ffmpeg_ratio (ours / ffmpeg's decoding alone) at most 1.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "AvCodecBaseline.h"
#include "audio/DecoderService.h"
#include "audio/TrackExport.h"
#include "operations/PackageWriter.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace {

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One minute of voice-like sound.
std::vector<int16_t> voiceMinute() {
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
    return minute;
}

// The minute coded, repeated to an hour (the coder's state simply runs on across the joins).
pd::EncodedTrack oneHourG726(pd::RecordingMode mode) {
    const std::vector<int16_t> minute = voiceMinute();
    pd::EncodedTrack one;
    pd::EncodeTrack(pd::CodecType::G726, mode, minute.data(), minute.size(), 8000, one);
    pd::EncodedTrack hour;
    for (int m = 0; m < 60; ++m)
        hour.audio.insert(hour.audio.end(), one.audio.begin(), one.audio.end());
    hour.durationMs = 3600 * 1000;
    return hour;
}

void ExportOneHourG726(benchmark::State& state, pd::RecordingMode mode) {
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
        pd::RecordTrack(*folder, pd::CodecType::G726, mode, info, oneHourG726(mode));
    pd::TrackHolder track;
    track.rootPath = root;
    track.folder = folder;
    track.mob = mob;
    folder->readInfo(mob, track.info);
    state.counters["files"] = folder->partCount(mob);
    const std::string out = root + "hour.wav";

    // ffmpeg's decoder on the same hour (3 runs inside, the best one counts).
    std::vector<int16_t> hour;
    const std::vector<int16_t> minute = voiceMinute();
    for (int m = 0; m < 60; ++m) hour.insert(hour.end(), minute.begin(), minute.end());
    const double ffmpeg = pd::bench::AvSeconds(pd::bench::AvJob::G726, true, hour, 8000,
                                               mode == pd::RecordingMode::LP ? 16000 : 32000);

    pd::DecoderService decoder;
    double cpu = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        if (!pd::ExportTrackToWav(decoder, track, out)) state.SkipWithError("export failed");
        cpu += threadSeconds() - start;
    }
    const double ours = cpu / static_cast<double>(state.iterations());
    state.counters["cpu_seconds"] = ours;
    if (ffmpeg > 0) {
        state.counters["ffmpeg_cpu_seconds"] = ffmpeg;
        state.counters["ffmpeg_ratio"] = ours / ffmpeg;
    }
    state.counters["seconds"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter(
        3600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    pd::removeTree(root);
}
BENCHMARK_CAPTURE(ExportOneHourG726, SP, pd::RecordingMode::SP)
    ->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(ExportOneHourG726, LP, pd::RecordingMode::LP)
    ->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace
