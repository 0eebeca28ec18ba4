#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "audio/DecoderService.h"
#include "audio/MasterMixer.h"
#include "audio/StreamPlayer.h"
#include "base/CodePage.h"
#include "base/Language.h"
#include "cli/CliContext.h"
#include "cli/TrackArgs.h"
#include "platform/sound/AlsaSoundOutput.h"
#include "storage/VoiceFolder.h"

namespace pd::cli {
namespace {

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
        int bars = static_cast<int>(peak * 20 / 32768);
        std::string meter(static_cast<size_t>(bars), '#');
        meter.resize(20, ' ');
        std::fprintf(stderr, "\r\033[K%u:%02u [%s] %s", seconds / 60, seconds % 60, meter.c_str(),
                     title_.c_str());
    }
    void trackEnded() override {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        cv_.notify_all();
    }
    void soundError(int) override { trackEnded(); }

    // Waits until the track ends or Ctrl+C; true when it ended by itself.
    bool waitForEnd() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!ended_ && !interrupted) cv_.wait_for(lock, std::chrono::milliseconds(100));
        if (terminal_) std::fprintf(stderr, "\r\033[K");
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

// play POSITION... [--device NAME]: plays tracks one after another through the sound card.
int runPlay(CliContext& context) {
    std::string device = "default";
    std::vector<int> positions;
    for (size_t i = 0; i < context.args.size(); ++i) {
        const std::string& arg = context.args[i];
        if (arg == "--device") {
            if (++i >= context.args.size()) return usageError("--device needs an ALSA device name");
            device = context.args[i];
            continue;
        }
        char* end = nullptr;
        long position = std::strtol(arg.c_str(), &end, 10);
        if (arg.empty() || *end != '\0' || position < 1)
            return usageError("play: bad position " + arg);
        positions.push_back(static_cast<int>(position));
    }
    if (positions.empty()) return usageError("play needs at least one position");

    VoiceFolder* folder = firstFolder(context);
    int count = folder ? folder->trackCount() : 0;
    for (int position : positions)
        if (position > count) return fail("no track at position " + std::to_string(position));

    struct sigaction action {};
    action.sa_handler = onInterrupt;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    AlsaSoundOutput output(device);
    for (int position : positions) {
        TrackHolder track;
        track.rootPath = context.storeRoot;
        track.folder = folder;
        track.mob = folder->numberAt(position - 1);
        folder->readInfo(track.mob, track.info);
        if (!isPlayable(track.info.codec))
            return fail("track " + std::to_string(position) + " is " + codecName(track.info.codec) +
                        ", which cannot be played");
        const std::string& title = kanaMode() == 1 ? track.info.title1 : track.info.title2;
        TerminalListener listener(StoreToUtf8(title));
        StreamPlayer player(DecoderService::instance(), output, masterMixer());
        player.setListener(&listener);
        if (!player.PrepareTrack(track))
            return fail("track " + std::to_string(position) + " cannot be opened");
        player.SetEndSecond(track.info.durationMs / 1000);
        player.SetPositionMs(0);
        if (!player.Play()) return fail("the sound device " + device + " cannot play");
        bool ended = listener.waitForEnd();
        player.StopAndWait();
        player.setListener(nullptr);
        if (!ended) return kExitOk;  // Ctrl+C: stopped cleanly
    }
    return kExitOk;
}

}  // namespace pd::cli
