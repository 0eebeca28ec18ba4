#pragma once
#include <cstdint>

namespace pd {

// The player's transport state as the controller keeps it.
enum class TransportState : int { Stopped = 0, Playing = 1, Paused = 4 };

// What the streaming engine tells the player controller, and the one thing it asks.
//
// Threads: playTime, trackEnded, playingRowSelected and soundError are called on the
// playback worker thread; stateChanged is called synchronously from Play, PauseToggle and
// StopAndWait, on the thread that called them (the user-interface thread). A GUI moves every
// worker call onto its own thread (queued); it must never block the worker waiting for the
// user-interface thread, and must not call StreamPlayer from a worker call.
// The defaults do nothing (and playingRowSelected answers true).
class PlaybackListener {
public:
    virtual ~PlaybackListener() = default;

    // Playing time in whole seconds of the data queued so far and the peak level (0..32768)
    // of an earlier refill. Called after every notification of the sound buffer.
    virtual void playTime(uint32_t seconds, uint32_t peak) {}
    virtual void stateChanged(TransportState state) {}
    // The track ended by itself (played out, fast-forwarded past its end, rewound to the
    // start, or it could not be started). Not called after StopAndWait.
    virtual void trackEnded() {}
    // Rewind rule: true when the first selected row of the track list is the row being
    // played, so rewinding holds at the start of the track instead of ending it.
    virtual bool playingRowSelected() { return true; }
    // The sound buffer could not be written: show message messageId (10416).
    virtual void soundError(int messageId) {}
};

}  // namespace pd
