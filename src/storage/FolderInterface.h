#pragma once
#include <string>
#include <vector>

#include "storage/TrackTypes.h"

namespace pd {

// The operations through which the whole program reads and changes the tracks of one voice
// folder. Tracks are named by the MOB number n of their first voice object file; positions are
// playlist positions counted from 0. The defaults are neutral (no effect, 0 or 1 results);
// VoiceFolder is the implementation.
// Contract: user-interface thread only (the decoder reads through it under its own lock while
// the user-interface thread does not change the folder). Texts are bytes in the store's code
// page. Every changing operation writes its management file at once.
class FolderInterface {
public:
    virtual ~FolderInterface() = default;

    virtual int firstFreeNumber() { return 0; }
    virtual std::string name(int which) { return {}; }
    virtual std::string folderPath() const { return {}; }
    virtual int trackCount() { return 0; }
    virtual int usedCount() { return 0; }
    virtual void readInfo(int n, TrackInfo& info) {}
    virtual void readBasic(int n, TrackBasics& basics) {}
    // The next voice object file of n's chain: the link of a first or middle file (kind 1 or
    // 2), else 0. A link left in a one-file or last-file record is never followed.
    virtual int nextFileOf(int n) { return 0; }
    virtual int numberAt(int position) { return 0; }
    virtual int addTrack(int n, const TrackInfo& info, TrackKind kind) { return 1; }
    virtual void setLock(int n, bool on) {}
    virtual int deleteTrack(int n) { return 0; }
    virtual int removeFolder() { return 1; }
    virtual int lockedCount() { return 0; }
    virtual int isLocked(int n) { return 0; }
    virtual void setTitle(int n, const std::string& text, int which) {}
    virtual void setName(const std::string& text, int which) {}
    virtual int setLink(int n, int next) { return 1; }
    virtual void setSizes(int n, uint32_t headerBytes, uint32_t dataBytes, uint32_t durationMs) {}
    virtual int titleFormOf(int n) { return 1; }
    virtual int createFolder(const std::string& path, const std::string& firstName,
                             const std::string& secondName, bool directoryExists) {
        return 1;
    }
    virtual int setKind(int n, TrackKind kind) { return 1; }
    virtual int setDuration(int n, uint32_t ms) { return 1; }
    virtual int setDataBytes(int n, uint32_t bytes) { return 1; }
    virtual void date(int n, int& year, int& month, int& day, int& hour, int& minute, int& second) {}
    virtual int setDate(int n, int year, int month, int day, int hour, int minute, int second) {
        return 1;
    }
    virtual int setG726Layout(int n, RecordingMode mode, uint32_t dataBytes) { return 1; }
    virtual int positionOf(int n) { return 0; }
    virtual int moveContinuations(int fromSlot, int toSlot) { return 1; }
    virtual void reload() {}
    // Reads the folder again when another program changed it on disk; whether it did.
    virtual bool reloadIfChanged() { return false; }
    // Holding keeps playlist changes in memory until flushWrites() (or releasing) writes them,
    // once for a whole batch of added tracks (one synced write instead of one a track). The
    // voice files and records of the tracks it lists were written before it; while held they
    // are not synced one by one but together, at the flush, before the playlist is written. flushWrites
    // returns 0 when the playlist could not be written.
    virtual void holdWrites(bool on) {}
    virtual int flushWrites() { return 1; }
    // The playlist as the folder holds it while it has changes not yet written (false when it
    // has none: the file says it all).
    virtual bool heldPlaylist(std::vector<char>& image) { return false; }
    virtual int partCount(int n) { return 1; }
    virtual int slotOf(int n) { return 0; }
};

}  // namespace pd
