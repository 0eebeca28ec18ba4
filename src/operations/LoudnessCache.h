#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "audio/PcmDecoder.h"
#include "storage/TrackHolder.h"

namespace pd {

// The speech loudness of each message, measured once (on its first play with clear voice) and
// kept in a file of its own beside the program's settings, never in the store (other devices
// read the store's files).
//
// Key: the folder's path, the MOB number and the record's fingerprint: recording date and
// time, data size, file size, duration, codec and mode. A different track that later takes
// the same MOB number has another fingerprint and is measured afresh.
//
// File: UTF-8 text, one entry a line, "loudness-LUFS <TAB> use <TAB> key"; the newest 2000
// entries by use are kept. Save replaces the whole file at once. A missing or unreadable file
// loads as empty; broken lines are skipped.
//
// Threads: one thread at a time (the user-interface thread). Failure: a track that cannot be
// decoded, or is silent, has no loudness and is not remembered.
class LoudnessCache {
public:
    static constexpr size_t kMaxEntries = 2000;

    // Loads path; an empty path keeps everything in memory only.
    explicit LoudnessCache(std::string path);

    static std::string KeyOf(const std::string& folderPath, int mob, const TrackInfo& info);

    std::optional<double> Find(const std::string& key) const;
    void Remember(const std::string& key, double lufs);

    // The loudness of track: remembered, or measured now with decoder (which must not be
    // playing; it is left stopped), remembered and saved. Decodes the whole track once.
    std::optional<double> LoudnessOf(const TrackHolder& track, PcmDecoder& decoder);

    // Writes the file when something changed; false when it could not be written.
    bool Save();
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        double lufs = 0;
        uint64_t use = 0;
    };
    void load();

    std::string path_;
    std::map<std::string, Entry> entries_;
    uint64_t clock_ = 0;
    bool dirty_ = false;
};

}  // namespace pd
