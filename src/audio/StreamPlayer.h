#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "audio/MasterMixer.h"
#include "audio/PcmDecoder.h"
#include "audio/PlaybackListener.h"
#include "audio/SpeechProcessor.h"
#include "platform/sound/SoundOutput.h"

namespace pd {

// The streaming playback engine. It plays the current track through a looping sound buffer of
// half a second of 16-bit mono PCM, split into two halves of 250 ms. A worker thread (one per
// Play) waits for the buffer's notifications and refills the half that has just been played
// out with PCM read from the decoder; on every wake-up it reports the playing time and peak
// level, applies fast-forward and rewind, and decides when the track has ended.
//
// Position: a count of PCM bytes queued since the start of the track (half * ms / 250 at a
// seek, then + half per refill). The reported second is (position / half - 1) / 4 while data
// lasts, so with halves of 4000 bytes second 1 shows once five halves have been queued.
// End: by time (the reported second passes the end second) or by data (the refill that finds
// the end plays what it got; two silent halves follow, then the track ends).
//
// Threads: every public call is made on the user-interface thread, except that the worker
// itself calls SetPositionMs for fast-forward and rewind. The worker and the caller share the
// flags, the cue mode, the position and the end counter as atomics. The worker reaches the
// controller only through the PlaybackListener (see its header for which thread calls what).
//
// Messages: device and buffer creation failures show message 10416 through ReportError (they
// happen on the user-interface thread); a buffer that cannot be written during playback is
// passed to the listener's soundError(10416) instead, since the worker shows nothing itself,
// and ends the run (the buffer stops; the next Play starts again).
//
// Listening chain: with a SpeechProcessor attached, refills take their PCM from it (it reads
// the decoder) instead of from the decoder directly, and the position advances by the track
// bytes the refill's output covers, so play time, fast-forward, rewind, jumps and the end stay
// in track time at any speed. Every seek restarts the chain at the worker's next refill.
//
// Ownership: the decoder, the sound output, the mixer and the processor are borrowed and must
// outlive the player. The player owns its worker thread; every path joins it (StopAndWait, the next Play,
// ReleaseBuffer, the destructor).
class StreamPlayer {
public:
    StreamPlayer(PcmDecoder& decoder, SoundOutput& output, MasterMixer& mixer);
    ~StreamPlayer();
    StreamPlayer(const StreamPlayer&) = delete;
    StreamPlayer& operator=(const StreamPlayer&) = delete;

    // Not while a worker runs. nullptr: nobody listens.
    void setListener(PlaybackListener* listener) { listener_ = listener; }
    // The hook StopAndWait calls on its own thread while it waits for the worker, at least
    // every 10 ms. A GUI processes its pending events there (so the worker's queued reports
    // are drawn) but drops user input (keys and mouse presses) instead of queueing it; the
    // hook must not call back into the player.
    void setWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }

    // Not while a worker runs. nullptr (the default): refills read the decoder directly.
    void setProcessor(SpeechProcessor* processor) { processor_ = processor; }

    // Opens the track in the decoder (false -> false), then ResetDevice; true even when the
    // device could not be created (Play then fails).
    bool PrepareTrack(const TrackHolder& track);
    // Releases any device, then creates the device and the buffer for the decoder's rate.
    bool ResetDevice();
    bool CreateDevice();
    bool CreateBuffer();
    void ReleaseBuffer();
    void ReleaseDevice();

    // Sets the position to the half-aligned byte count of ms and seeks the decoder there.
    bool SetPositionMs(uint32_t ms);
    void ResetPosition() { position_ = 0; }
    // The track's duration in whole seconds, set by the controller before each start.
    void SetEndSecond(uint32_t seconds) { endSecond_ = seconds; }

    // Starts the worker; false without a buffer or while playing.
    bool Play();
    // Pauses (the buffer stops, the worker stays in its wait) or resumes.
    void PauseToggle();
    // A jump of deltaMs track milliseconds from the position being heard, applied by the
    // worker at its next wake-up (within one half): before the start it lands on 0; past the
    // end the track finishes as with fast-forward. Jumps add up until applied. Any thread.
    void Jump(int32_t deltaMs) { pendingJumpMs_ += deltaMs; }
    // The track position being heard, in ms: the queued position less the last refill.
    uint32_t HeardMs() const;
    void SetFastForward(bool on) { cueMode_ = on ? 1 : 0; }
    void SetRewind(bool on) { cueMode_ = on ? -1 : 0; }
    // Stops playback and waits for the worker to end, calling the wait hook meanwhile. A
    // paused player is resumed silently for the worker to see the request: the master mute is
    // held on for the time unless it was on already, and restored afterwards.
    void StopAndWait();

    int32_t CueMode() const { return cueMode_; }
    bool IsPlaying() const { return playing_; }
    bool IsPaused() const { return paused_; }
    uint32_t BufferBytes() const { return bufferBytes_; }
    uint32_t Position() const { return position_; }

    // The buffer size for a rate: half a second of PCM (rate bytes), one less when odd, else
    // two less when it leaves 2 divided by 4. The rates in use give exactly rate bytes.
    static uint32_t BufferBytesForRate(uint32_t sampleRate);

private:
    void WorkerMain();
    // False (after telling the listener) when the buffer cannot be written.
    bool Refill(int halfIndex);
    uint32_t FillFromProcessor(uint8_t* data, uint32_t bytes);
    void ApplyJump(int32_t deltaMs);
    void StopPlayback();
    void Finish();
    void ClearRunFlags();
    void WaitForWorker();
    void JoinWorker();
    PlaybackListener* listener() const { return listener_; }

    PcmDecoder& decoder_;
    SoundOutput& output_;
    MasterMixer& mixer_;
    std::atomic<PlaybackListener*> listener_{nullptr};
    std::function<void()> waitHook_;

    std::atomic<int32_t> cueMode_{0};
    std::atomic<uint32_t> endSecond_{0};
    std::atomic<uint32_t> bufferBytes_{0};
    std::atomic<bool> deviceOpen_{false};
    std::atomic<bool> playing_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> stopRequest_{false};
    std::atomic<uint32_t> peak_{0};
    std::atomic<uint32_t> position_{0};
    std::atomic<uint32_t> endCounter_{0};
    SpeechProcessor* processor_ = nullptr;
    std::atomic<bool> restartChain_{true};
    std::atomic<int32_t> pendingJumpMs_{0};
    std::atomic<uint32_t> lastRefillBytes_{0};  // track bytes the latest refill queued

    std::thread worker_;
    std::mutex waitMutex_;
    std::condition_variable waitCv_;
    bool workerRunning_ = false;  // guarded by waitMutex_
};

}  // namespace pd
