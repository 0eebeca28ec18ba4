#pragma once
#include <cstdint>
#include <string>

#include "storage/TrackHolder.h"

namespace pd {

// What the overview strip asks of the player controller: which track to show, where it is,
// what was heard of it, and moving its play position. The controller implements it; the
// strip never includes the controller.
// Threads: user-interface thread only. Units: track milliseconds.
class OverviewHost {
public:
    virtual ~OverviewHost() = default;

    // The track the strip shows: the playing (or paused) one, else the one Play would start
    // (the playing-row mark, else the first selected row). False when there is none.
    virtual bool OverviewTrack(TrackHolder& track) = 0;
    // Whether any track plays or is paused now.
    virtual bool OverviewPlaying() const = 0;
    // Where track is: while it plays, its play position; stopped, where Play would start it
    // (a place picked on the strip, else its resume point, else 0).
    virtual uint32_t OverviewPositionMs(const TrackHolder& track) = 0;
    // Where the listener stopped track last time (the resume point), -1 for none.
    virtual int64_t OverviewResumeMs(const TrackHolder& track) = 0;
    virtual bool OverviewHeardToEnd(const TrackHolder& track) = 0;
    // Moves the play position of the shown track to ms: a playing track jumps there; a
    // stopped one starts there when Play is next pressed (once).
    virtual void OverviewSeek(const TrackHolder& track, uint32_t ms) = 0;
    // The overview cache file beside the resume file; empty: nothing is kept.
    virtual std::string OverviewCachePath() const = 0;
};

}  // namespace pd
