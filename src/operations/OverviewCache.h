#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "audio/PeakEnvelope.h"
#include "storage/TrackTypes.h"

namespace pd {

// Finished peak envelopes of tracks, kept in a file of their own beside the resume file
// (never in the store, which other devices read), so a track's overview shows at once the
// next time.
//
// Key: the folder's path, the MOB number and the record's fingerprint: recording date and
// time, header, data and file sizes, length, codec and mode. A different track that later
// takes the same MOB number differs in at least one of them and so never shows an old wave.
//
// File: UTF-8 text, one envelope a line: "use <TAB> rate <TAB> samples-per-bin <TAB> peaks as
// hex <TAB> skipped spans as start-end,... <TAB> key". The newest kMaxEntries by use are
// kept. Save replaces the file whole (write beside, rename), so a crash leaves the old file or
// the new one. A missing or unreadable file loads as empty; broken lines are skipped.
// Threads: one thread at a time (the user-interface thread).
class OverviewCache {
public:
    static constexpr size_t kMaxEntries = 300;

    // Loads path; an empty path keeps everything in memory only.
    explicit OverviewCache(std::string path);

    // The cache file beside a resume file ("x.resume" -> "x.overview"); empty for empty.
    static std::string PathBesideResumeFile(const std::string& resumePath);
    static std::string KeyOf(const std::string& folderPath, int mob, const TrackInfo& info);

    // The envelope stored under key; false when there is none.
    bool Find(const std::string& key, PeakEnvelope& envelope);
    // Stores a complete envelope (an incomplete one is ignored).
    void Store(const std::string& key, const PeakEnvelope& envelope);
    // Writes the file when something changed; false when it could not be written.
    bool Save();
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        PeakEnvelope envelope;
        uint64_t use = 0;
    };
    void load();

    std::string path_;
    std::map<std::string, Entry> entries_;
    uint64_t clock_ = 0;
    bool dirty_ = false;
};

}  // namespace pd
