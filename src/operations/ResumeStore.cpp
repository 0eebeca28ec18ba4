/*
 * Keeps resume positions and heard marks in a map keyed by KeyOf; the map is loaded once by the
 * constructor and written by Save. Every change goes through touch, which marks the store dirty
 * and stamps the entry with the next value of clock_. load raises clock_ to the highest stamp on
 * file, so new stamps stay above old ones when Save trims the map to kMaxEntries with
 * KeepMostRecent.
 */
#include "operations/ResumeStore.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "operations/RecentEntries.h"
#include "platform/FileTree.h"

namespace pd {

ResumeStore::ResumeStore(std::string path) : path_(std::move(path)) {
    if (!path_.empty()) load();
}

std::string ResumeStore::KeyOf(const std::string& folderPath, int mob, const TrackInfo& info) {
    char stamp[64];
    // Zero-padding makes the date a fixed 14-digit stamp, so equal dates always give equal key
    // text.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", info.year, info.month, info.day,
                  info.hour, info.minute, info.second);
    std::string key = folderPath + "|" + std::to_string(mob) + "|" + stamp + "|" +
                      std::to_string(info.dataBytes) + "|" + std::to_string(info.durationMs);
    // One entry a line, fields split by tabs: neither may appear inside a key.
    std::replace_if(key.begin(), key.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; },
                    '?');
    return key;
}

uint32_t ResumeStore::StartMs(const std::string& key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return 0;
    uint32_t at = it->second.positionMs;
    // For example, a stop at 1500 starts at 0, and a stop at 65000 starts at 63000.
    return at > kBackOffMs ? at - kBackOffMs : 0;
}

ResumeStore::Entry& ResumeStore::touch(const std::string& key) {
    dirty_ = true;
    Entry& e = entries_[key];
    e.use = ++clock_;
    return e;
}

void ResumeStore::RecordStop(const std::string& key, uint32_t heardMs, uint32_t durationMs) {
    // For example, with a duration of 60000 a stop at 58500 counts as the end, because 58500+2000
    // >= 60000. A duration of 0 always stores the position.
    if (durationMs > 0 && heardMs + kBackOffMs >= durationMs) {
        RecordEnded(key);
        return;
    }
    // A stop before the end leaves any earlier heard mark in place.
    touch(key).positionMs = heardMs;
}

void ResumeStore::RecordEnded(const std::string& key) {
    Entry& e = touch(key);
    e.positionMs = 0;
    e.heard = true;
}

bool ResumeStore::HeardToEnd(const std::string& key) const {
    auto it = entries_.find(key);
    return it != entries_.end() && it->second.heard;
}

void ResumeStore::load() {
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string position, heard, use, key;
        // Lines with fewer than four fields, or an empty key, are skipped. The key is the rest of
        // the line.
        if (!std::getline(fields, position, '\t') || !std::getline(fields, heard, '\t') ||
            !std::getline(fields, use, '\t') || !std::getline(fields, key) || key.empty())
            continue;
        try {
            Entry e;
            e.positionMs = static_cast<uint32_t>(std::stoul(position));
            e.heard = heard == "1";
            e.use = std::stoull(use);
            clock_ = std::max(clock_, e.use);
            entries_[key] = e;
        } catch (const std::exception&) {
            continue;
        }
    }
}

bool ResumeStore::Save() {
    if (!dirty_ || path_.empty()) return true;
    KeepMostRecent(entries_, kMaxEntries);
    std::ostringstream text;
    for (const auto& [key, e] : entries_)
        text << e.positionMs << '\t' << (e.heard ? 1 : 0) << '\t' << e.use << '\t' << key << '\n';
    const std::string bytes = text.str();
    // On failure dirty_ stays set, so the next Save tries again.
    if (!replaceFileWith(std::vector<char>(bytes.begin(), bytes.end()), path_)) return false;
    dirty_ = false;
    return true;
}

}  // namespace pd
