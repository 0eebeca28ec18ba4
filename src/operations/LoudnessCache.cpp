/*
 * Maps a track's folder, MOB number and record fingerprint to a measured loudness. The values are
 * kept in a map that is read from and written back to a tab-separated file. LoudnessOf looks up
 * the key and measures only on a miss. Each new entry gets a use stamp from a counter that load
 * raises past every stamp it reads, so newer entries carry larger stamps.
 */
#include "operations/LoudnessCache.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "audio/SpeechLoudness.h"
#include "operations/RecentEntries.h"
#include "platform/FileTree.h"
#include "storage/FolderInterface.h"

namespace pd {

LoudnessCache::LoudnessCache(std::string path) : path_(std::move(path)) {
    if (!path_.empty()) load();
}

std::string LoudnessCache::KeyOf(const std::string& folderPath, int mob, const TrackInfo& info) {
    char fingerprint[160];
    // Date and time are packed as digits, year first; the sizes, duration, codec and mode follow,
    // separated by '|'.
    std::snprintf(fingerprint, sizeof fingerprint, "%04d%02d%02d%02d%02d%02d|%d|%u|%u|%d|%d",
                  info.year, info.month, info.day, info.hour, info.minute, info.second,
                  info.dataBytes, info.fileBytes, info.durationMs, static_cast<int>(info.codec),
                  static_cast<int>(info.mode));
    std::string key = folderPath + "|" + std::to_string(mob) + "|" + fingerprint;
    // Tabs and line breaks would split the file's fields and lines, so they become '?'.
    std::replace_if(key.begin(), key.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; },
                    '?');
    return key;
}

std::optional<double> LoudnessCache::Find(const std::string& key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second.lufs;
}

void LoudnessCache::Remember(const std::string& key, double lufs) {
    if (!std::isfinite(lufs)) return;
    Entry& e = entries_[key];
    e.lufs = lufs;
    e.use = ++clock_;
    dirty_ = true;
}

std::optional<double> LoudnessCache::LoudnessOf(const TrackHolder& track, PcmDecoder& decoder) {
    if (!track.folder || !isMobNumber(track.mob)) return std::nullopt;
    const std::string key = KeyOf(track.folder->folderPath(), track.mob, track.info);
    if (auto known = Find(key)) return known;
    auto measured = MeasureSpeechLoudness(decoder, track);
    if (measured) {
        Remember(key, *measured);
        // Save's result is ignored here; on failure dirty_ stays set, and the next Save writes
        // again.
        Save();
    }
    return measured;
}

void LoudnessCache::load() {
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string lufs, use, key;
        // Each line splits into loudness, use, then the rest of the line as the key; a line
        // without both tabs, or with an empty key, is skipped.
        if (!std::getline(fields, lufs, '\t') || !std::getline(fields, use, '\t') ||
            !std::getline(fields, key) || key.empty())
            continue;
        try {
            Entry e;
            // Not strtod: the program's locale may write decimals with a comma.
            auto [end, error] = std::from_chars(lufs.data(), lufs.data() + lufs.size(), e.lufs);
            // The whole field must parse: "-23.5x" is skipped.
            if (error != std::errc() || end != lufs.data() + lufs.size()) continue;
            // stoull throws on a field that is not a number; the catch below skips that line.
            e.use = std::stoull(use);
            if (!std::isfinite(e.lufs)) continue;
            clock_ = std::max(clock_, e.use);
            // When a key appears twice, the later line is kept.
            entries_[key] = e;
        } catch (const std::exception&) {
            continue;
        }
    }
}

bool LoudnessCache::Save() {
    if (!dirty_ || path_.empty()) return true;
    KeepMostRecent(entries_, kMaxEntries);
    std::ostringstream text;
    // Four decimals in fixed notation: -23.5 is written as -23.5000.
    text.precision(4);
    for (const auto& [key, e] : entries_) text << std::fixed << e.lufs << '\t' << e.use << '\t' << key << '\n';
    const std::string bytes = text.str();
    if (!replaceFileWith(std::vector<char>(bytes.begin(), bytes.end()), path_)) return false;
    dirty_ = false;
    return true;
}

}  // namespace pd
