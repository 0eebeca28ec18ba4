#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/ErrorReport.h"
#include "cli/CliContext.h"
#include "cli/TrackArgs.h"
#include "operations/PackageWriter.h"
#include "operations/TrackRecorder.h"
#include "platform/sound/SoundBackend.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace pd::cli {
namespace {

std::atomic<bool> interrupted{false};
void onInterrupt(int) { interrupted = true; }

struct RecordOptions {
    double seconds = 0;
    std::string codec = "g726", mode = "SP", title, out, device = "default";
};

// Runs the recorder until the length, Ctrl+C or a limit; shows the time and level on a
// terminal.
void waitForEnd(TrackRecorder& recorder) {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    const bool terminal = ::isatty(STDERR_FILENO);
    while (recorder.running() && !interrupted) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (terminal) {
            const uint32_t ms = recorder.elapsedMs();
            const int bars = recorder.level() * 20 / 32768;
            std::fprintf(stderr, "\r%3u:%02u.%u  [%-20s]", ms / 60000, ms / 1000 % 60,
                         ms / 100 % 10, std::string(static_cast<size_t>(bars), '#').c_str());
        }
    }
    if (terminal) std::fprintf(stderr, "\n");
    recorder.stop();
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

}  // namespace

// record [--seconds N] [--codec C --mode M] [--title T] [-o OUT.QKX] [--device NAME]
int runRecord(CliContext& context) {
    RecordOptions o;
    const auto& args = context.args;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        std::string text;
        bool ok = true;
        if (arg == "--seconds") {
            char* end = nullptr;
            ok = value(text);
            o.seconds = ok ? std::strtod(text.c_str(), &end) : 0;
            ok = ok && *end == '\0' && o.seconds > 0 && o.seconds <= 24 * 3600;
        } else if (arg == "--codec") {
            ok = value(o.codec);
        } else if (arg == "--mode") {
            ok = value(o.mode);
        } else if (arg == "--title") {
            ok = value(o.title);
        } else if (arg == "-o") {
            ok = value(o.out);
        } else if (arg == "--device") {
            ok = value(o.device);
        } else {
            return usageError("record: unknown argument " + arg);
        }
        if (!ok) return usageError("record: " + arg + " needs a value (--seconds: 0 < N <= 86400)");
    }
    CodecType codec;
    RecordingMode mode;
    if (!parseCodec(o.codec, codec)) return usageError("record: --codec must be adpcm2, g726 or trc");
    if (!parseMode(o.mode, mode)) return usageError("record: --mode must be HQ, SP, LP or FQ");
    if (!CodecHasMode(codec, mode))
        return usageError("record: the codec " + o.codec + " has no mode " + o.mode);

    // Into a package, or at the end of the store's first voice folder.
    PackageWriter writer(codec, mode);
    VoiceCard* card = nullptr;
    VoiceFolder* folder = nullptr;
    std::string root = context.storeRoot;
    std::string error;
    if (!o.out.empty()) {
        if (!writer.begin(&error)) return fail("record: " + error);
        folder = writer.folder();
        root = writer.treeRoot();
    } else if (!openFirstFolder(context, card, folder)) {
        return kExitFailed;
    }

    RecordingBudget budget = RecordingBudgetFor(*folder, root);
    budget.maxMs = static_cast<uint32_t>(o.seconds * 1000);
    std::unique_ptr<SoundCapture> capture = MakeSoundCapture(o.device);
    TrackRecorder recorder(codec, mode);
    if (!recorder.start(*capture, budget)) {
        if (int message = RecordingEndMessage(recorder.end())) ReportError(message);
        return fail("record: " + recorder.error());
    }
    const RecordingDate date = RecordingDateNow();
    waitForEnd(recorder);
    // A limit or a lost device ends the recording early; what was recorded is kept.
    if (int message = RecordingEndMessage(recorder.end())) ReportError(message);
    const EncodedTrack track = recorder.take();
    if (track.audio.empty()) return fail("record: nothing was recorded");

    const std::string title = o.title.empty() ? RecordingTitle(date) : o.title;
    const int mob = StoreRecording(*folder, codec, mode, title, date, track);
    if (mob < 1) return fail("record: the recording cannot be stored");
    if (!o.out.empty()) {
        if (!writer.finish(o.out, &error)) return fail("record: " + error);
        std::printf("%s\n", o.out.c_str());
    } else {
        std::printf("recorded %.1f s as track %d\n", track.durationMs / 1000.0,
                    folder->trackCount());
    }
    return kExitOk;
}

}  // namespace pd::cli
