#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "storage/TrackTypes.h"

namespace pd {

// Where the listener stopped in each track, and which tracks were heard to the end. Kept in a
// file of its own beside the program's settings, never in the store (other devices read the
// store's files).
//
// Key: the folder's path, the MOB number and the record's recording date and time, data size
// and duration. Reordering and sorting keep a track's key; a different track that later takes
// the same MOB number (after a delete) has another date, size or length and so never inherits
// the entry. (A track copied elsewhere starts afresh, as its folder differs.)
//
// File: UTF-8 text, one entry a line, "position-ms <TAB> heard(0/1) <TAB> use <TAB> key"; the
// newest 2000 entries by use are kept. Save writes a temporary file and renames it over the
// old one, so a crash leaves the old file or the new one. A missing or unreadable file loads as
// empty; broken lines are skipped.
//
// Threads: one thread at a time (the user-interface thread). Units: track milliseconds.
class ResumeStore {
public:
    static constexpr uint32_t kBackOffMs = 2000;
    static constexpr size_t kMaxEntries = 2000;

    // Loads path; an empty path keeps everything in memory only.
    explicit ResumeStore(std::string path);

    static std::string KeyOf(const std::string& folderPath, int mob, const TrackInfo& info);

    // Where to start the track: the stopped position less kBackOffMs, 0 when it has none.
    uint32_t StartMs(const std::string& key) const;
    // The listener stopped at heardMs (track time) of a track of durationMs. A stop within
    // the last kBackOffMs counts as the end (RecordEnded).
    void RecordStop(const std::string& key, uint32_t heardMs, uint32_t durationMs);
    // The track played to its end: it starts at 0 next time and carries the heard mark.
    void RecordEnded(const std::string& key);
    bool HeardToEnd(const std::string& key) const;

    // Writes the file when something changed; false when it could not be written.
    bool Save();
    size_t size() const { return entries_.size(); }
    const std::string& path() const { return path_; }

private:
    struct Entry {
        uint32_t positionMs = 0;
        bool heard = false;
        uint64_t use = 0;
    };
    Entry& touch(const std::string& key);
    void load();

    std::string path_;
    std::map<std::string, Entry> entries_;
    uint64_t clock_ = 0;
    bool dirty_ = false;
};

}  // namespace pd
