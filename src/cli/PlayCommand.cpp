/*
 * Implements play: it parses positions and listening options, checks every position against the
 * first voice folder before any sound starts, then plays the tracks in order through one sound
 * output. Each track gets its own StreamPlayer and TerminalListener; the command blocks in
 * waitForEnd until the listener hears the track end or SIGINT/SIGTERM sets the interrupted flag,
 * and on an interrupt it stops and exits with success. --from applies only to the first track
 * because the offset is cleared after use.
 */
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "audio/DecoderService.h"
#include "audio/ListeningOptions.h"
#include "audio/MasterMixer.h"
#include "audio/SpeechProcessor.h"
#include "audio/StreamPlayer.h"
#include "base/CodePage.h"
#include "base/Language.h"
#include "cli/CliContext.h"
#include "cli/TrackArgs.h"
#include "platform/sound/SoundBackend.h"
#include "storage/VoiceFolder.h"

namespace pd::cli {
namespace {

// Set by the signal handler; atomic so waitForEnd can read it from the main thread.
std::atomic<bool> interrupted{false};
void onInterrupt(int) {
    interrupted = true;
}

// Shows the play time and a level bar on a terminal; wakes the command when a track ends.
class TerminalListener : public PlaybackListener {
public:
    explicit TerminalListener(std::string title)
        : title_(std::move(title)), terminal_(::isatty(STDERR_FILENO) == 1) {}

    void playTime(uint32_t seconds, uint32_t peak) override {
        if (!terminal_) return;
        // The peak scales to 0..20 bars: a peak of 16384 gives 10; the resize below both pads a
        // short meter and caps a longer one at 20.
        int bars = static_cast<int>(peak * 20 / 32768);
        std::string meter(static_cast<size_t>(bars), '#');
        meter.resize(20, ' ');
        // "\r\033[K" returns to the line start and clears it so the line redraws in place; 125
        // seconds prints as "2:05".
        std::fprintf(stderr, "\r\033[K%u:%02u [%s] %s", seconds / 60, seconds % 60, meter.c_str(),
                     title_.c_str());
    }
    void trackEnded() override {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        cv_.notify_all();
    }
    // A sound error ends the track as if it finished, so waitForEnd returns true and the command
    // moves on to the next track.
    void soundError(int) override { trackEnded(); }

    // Waits until the track ends or Ctrl+C; true when it ended by itself.
    bool waitForEnd() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!ended_ && !interrupted) cv_.wait_for(lock, std::chrono::milliseconds(100));
        if (terminal_) std::fprintf(stderr, "\r\033[K");
        // ended_ wins over the flag: a track that ended before Ctrl+C was seen still counts as
        // ended.
        return ended_;
    }

private:
    std::string title_;
    bool terminal_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool ended_ = false;
};

}  // namespace

// play POSITION... [--device NAME] [--speed X] [--skip-silence] [--clear-voice] [--from M:SS]:
// plays tracks one after another through the sound card; --from applies to the first track.
int runPlay(CliContext& context) {
    std::string device = "default";
    std::vector<int> positions;
    ListeningOptions listening;
    uint32_t fromMs = 0;
    for (size_t i = 0; i < context.args.size(); ++i) {
        const std::string& arg = context.args[i];
        if (arg == "--device") {
            if (++i >= context.args.size()) return usageError("--device needs an ALSA device name");
            device = context.args[i];
            continue;
        }
        if (arg == "--speed") {
            // The index is advanced before the bound check, so a missing value yields nullopt and
            // the usage error.
            auto tenths = ++i < context.args.size() ? ParseSpeed(context.args[i]) : std::nullopt;
            if (!tenths)
                return usageError("--speed needs a speed from 0.5 to 3.0 in steps of 0.1, such as 1.5");
            listening.speedTenths = *tenths;
            continue;
        }
        if (arg == "--from") {
            auto ms = ++i < context.args.size() ? ParseMinutesSeconds(context.args[i]) : std::nullopt;
            if (!ms) return usageError("--from needs a time as M:SS, such as 1:30");
            fromMs = *ms;
            continue;
        }
        if (arg == "--skip-silence" || arg == "--clear-voice") {
            (arg == "--skip-silence" ? listening.skipSilence : listening.clearVoice) = true;
            continue;
        }
        char* end = nullptr;
        long position = std::strtol(arg.c_str(), &end, 10);
        // Anything not an option must be a whole decimal number of at least 1, so "3x", "0" and
        // unknown options such as "--loud" all fail here.
        if (arg.empty() || *end != '\0' || position < 1)
            return usageError("play: bad position " + arg);
        positions.push_back(static_cast<int>(position));
    }
    if (positions.empty()) return usageError("play needs at least one position");

    VoiceFolder* folder = firstFolder(context);
    // With no folder the count is 0 and every position fails the check below, so later uses of
    // folder are never reached with null.
    int count = folder ? folder->trackCount() : 0;
    for (int position : positions)
        if (position > count) return fail("no track at position " + std::to_string(position));
    if (fromMs > 0) {
        TrackInfo first;
        folder->readInfo(folder->numberAt(positions.front() - 1), first);
        // Example: --from 1:30 is 90000 ms; on a 60000 ms track the message reads "--from 1:30 is
        // past the end of track 1, which lasts 60 s".
        if (fromMs >= first.durationMs)
            return usageError("--from " + std::to_string(fromMs / 60000) + ":" +
                              (fromMs / 1000 % 60 < 10 ? "0" : "") + std::to_string(fromMs / 1000 % 60) +
                              " is past the end of track " + std::to_string(positions.front()) +
                              ", which lasts " + std::to_string(first.durationMs / 1000) + " s");
    }

    // Installed before playback so Ctrl+C sets the flag instead of killing the process, letting
    // the player stop and release the device.
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    // "default" is the sound server when one answers ($POCKETDECK_SOUND chooses); a named
    // device is an ALSA PCM.
    std::unique_ptr<SoundOutput> soundOutput = MakeSoundOutput(device);
    SoundOutput& output = *soundOutput;
    SpeechProcessor processor;
    processor.setOptions(listening);
    for (int position : positions) {
        TrackHolder track;
        track.rootPath = context.storeRoot;
        track.folder = folder;
        track.mob = folder->numberAt(position - 1);
        folder->readInfo(track.mob, track.info);
        if (!isPlayable(track.info.codec))
            return fail("track " + std::to_string(position) + " is " + codecName(track.info.codec) +
                        ", which cannot be played");
        // Kana mode 1 shows the first title, any other mode the second.
        const std::string& title = kanaMode() == 1 ? track.info.title1 : track.info.title2;
        TerminalListener listener(StoreToUtf8(title));
        StreamPlayer player(DecoderService::instance(), output, masterMixer());
        player.setListener(&listener);
        // Plain listening plays the decoder's PCM directly, as before any option existed.
        if (!listening.plain()) player.setProcessor(&processor);
        if (!player.PrepareTrack(track))
            return fail("track " + std::to_string(position) + " cannot be opened");
        // The end is the duration in whole seconds; 61500 ms gives 61.
        player.SetEndSecond(track.info.durationMs / 1000);
        player.SetPositionMs(fromMs);
        // Cleared so every track after the first starts at its beginning.
        fromMs = 0;
        if (!player.Play()) return fail("the sound device " + device + " cannot play");
        bool ended = listener.waitForEnd();
        // Stops the player before detaching and destroying the listener at the end of this
        // iteration, so no callback reaches a dead listener.
        player.StopAndWait();
        player.setListener(nullptr);
        if (!ended) return kExitOk;  // Ctrl+C: stopped cleanly
    }
    return kExitOk;
}

}  // namespace pd::cli
