/*
 * Keeps finished peak envelopes in a map by key, each stamped with a use number from a running
 * clock, and mirrors them in a tab-separated text file. The constructor loads the file once. Find
 * and Store bump an entry's use and mark the cache dirty, and Save rewrites the whole file only
 * when something is dirty. On load, each line is checked on its own and a bad one is dropped
 * without costing the rest.
 */
#include "operations/OverviewCache.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "operations/RecentEntries.h"
#include "platform/FileTree.h"

namespace pd {
namespace {

// Save writes each peak byte as two lowercase digits from this table, high nibble first; hexValue
// reads back only lowercase digits, so an uppercase digit invalidates the line.
constexpr char kHex[] = "0123456789abcdef";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Parses comma-separated "start-end" items and skips empty ones, so an empty field gives no spans.
// An item without a dash fails the line, and a non-numeric part makes stoul throw, which load
// catches to the same effect.
bool parseSpans(const std::string& text, std::vector<SkippedSpan>& out) {
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item.empty()) continue;
        size_t dash = item.find('-');
        if (dash == std::string::npos) return false;
        SkippedSpan s;
        s.startMs = static_cast<uint32_t>(std::stoul(item.substr(0, dash)));
        s.endMs = static_cast<uint32_t>(std::stoul(item.substr(dash + 1)));
        out.push_back(s);
    }
    return true;
}

}  // namespace

OverviewCache::OverviewCache(std::string path) : path_(std::move(path)) {
    if (!path_.empty()) load();
}

std::string OverviewCache::PathBesideResumeFile(const std::string& resumePath) {
    if (resumePath.empty()) return {};
    const std::string suffix = ".resume";
    // The suffix must be shorter than the name: "a/b.resume" becomes "a/b.overview", while "x.dat"
    // becomes "x.dat.overview" and a bare ".resume" becomes ".resume.overview".
    if (resumePath.size() > suffix.size() &&
        resumePath.compare(resumePath.size() - suffix.size(), suffix.size(), suffix) == 0)
        return resumePath.substr(0, resumePath.size() - suffix.size()) + ".overview";
    return resumePath + ".overview";
}

std::string OverviewCache::KeyOf(const std::string& folderPath, int mob, const TrackInfo& info) {
    char stamp[160];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d|%u|%d|%u|%u|%d|%d", info.year,
                  info.month, info.day, info.hour, info.minute, info.second, info.headerBytes,
                  info.dataBytes, info.fileBytes, info.durationMs, static_cast<int>(info.codec),
                  static_cast<int>(info.mode));
    std::string key = folderPath + "|" + std::to_string(mob) + "|" + stamp;
    // Tabs and line breaks in the folder path become '?', so a key written as a line's last field
    // never splits the line when the file is read back.
    std::replace_if(key.begin(), key.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; },
                    '?');
    return key;
}

bool OverviewCache::Find(const std::string& key, PeakEnvelope& envelope) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return false;
    // A hit counts as a use and marks the cache dirty, so the new use number reaches the file and
    // counts when Save keeps the newest entries.
    it->second.use = ++clock_;
    dirty_ = true;
    envelope = it->second.envelope;
    return true;
}

void OverviewCache::Store(const std::string& key, const PeakEnvelope& envelope) {
    if (!envelope.complete || envelope.sampleRate == 0 || envelope.samplesPerBin == 0) return;
    Entry& e = entries_[key];
    e.envelope = envelope;
    e.use = ++clock_;
    dirty_ = true;
}

void OverviewCache::load() {
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string use, rate, perBin, peaks, spans, key;
        // A line needs six tab-separated fields, with the key taking the rest of the line and the
        // peaks an even count of characters; any other line is skipped.
        if (!std::getline(fields, use, '\t') || !std::getline(fields, rate, '\t') ||
            !std::getline(fields, perBin, '\t') || !std::getline(fields, peaks, '\t') ||
            !std::getline(fields, spans, '\t') || !std::getline(fields, key) || key.empty() ||
            peaks.size() % 2 != 0)
            continue;
        try {
            Entry e;
            e.use = std::stoull(use);
            e.envelope.sampleRate = static_cast<uint32_t>(std::stoul(rate));
            e.envelope.samplesPerBin = static_cast<uint32_t>(std::stoul(perBin));
            if (e.envelope.sampleRate == 0 || e.envelope.samplesPerBin == 0) continue;
            bool ok = true;
            e.envelope.peaks.reserve(peaks.size() / 2);
            for (size_t i = 0; i < peaks.size() && ok; i += 2) {
                int hi = hexValue(peaks[i]), lo = hexValue(peaks[i + 1]);
                ok = hi >= 0 && lo >= 0;
                e.envelope.peaks.push_back(static_cast<uint8_t>(hi * 16 + lo));
            }
            if (!ok || !parseSpans(spans, e.envelope.skipped)) continue;
            e.envelope.complete = true;
            // The clock resumes above the highest loaded use, so anything stamped after loading
            // ranks newer than every loaded entry.
            clock_ = std::max(clock_, e.use);
            entries_[key] = std::move(e);
        } catch (const std::exception&) {
            continue;
        }
    }
}

bool OverviewCache::Save() {
    if (!dirty_ || path_.empty()) return true;
    KeepMostRecent(entries_, kMaxEntries);
    std::string text;
    for (const auto& [key, e] : entries_) {
        text += std::to_string(e.use) + '\t' + std::to_string(e.envelope.sampleRate) + '\t' +
                std::to_string(e.envelope.samplesPerBin) + '\t';
        for (uint8_t p : e.envelope.peaks) {
            text += kHex[p >> 4];
            text += kHex[p & 15];
        }
        text += '\t';
        for (size_t i = 0; i < e.envelope.skipped.size(); ++i) {
            if (i) text += ',';
            text += std::to_string(e.envelope.skipped[i].startMs) + '-' +
                    std::to_string(e.envelope.skipped[i].endMs);
        }
        text += '\t' + key + '\n';
    }
    if (!replaceFileWith(std::vector<char>(text.begin(), text.end()), path_)) return false;
    // dirty_ stays set when the write fails, so a later Save tries again.
    dirty_ = false;
    return true;
}

}  // namespace pd
