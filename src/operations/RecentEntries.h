#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pd {

// Keeps the maxEntries most recently used entries of a small keyed file (resume points,
// loudness, overviews) and drops the rest; an entry's use is a counter that grows with each
// use (Entry::use, larger is newer). Ties keep the later key. Nothing happens at or below
// maxEntries.
template <class Entry>
void KeepMostRecent(std::map<std::string, Entry>& entries, size_t maxEntries) {
    if (entries.size() <= maxEntries) return;
    std::vector<std::pair<uint64_t, std::string>> byUse;
    byUse.reserve(entries.size());
    for (const auto& [key, e] : entries) byUse.emplace_back(e.use, key);
    std::sort(byUse.begin(), byUse.end());
    for (size_t i = 0; i + maxEntries < byUse.size(); ++i) entries.erase(byUse[i].second);
}

}  // namespace pd
