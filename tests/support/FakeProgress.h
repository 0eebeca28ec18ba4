/*
 * A test double for ProgressPort that keeps every title, message, range, percent and item it
 * receives in public vectors and records whether create and close were called. create always
 * succeeds and remembers the requested mode.
 */
#pragma once
#include <string>
#include <vector>

#include "base/ProgressPort.h"

namespace pd::test {

// Records what an operation reports and presses cancel at a chosen poll (1-based; 0 never).
class FakeProgress : public ProgressPort {
public:
    bool create(bool percentMode) override {
        created = true;
        this->percentMode = percentMode;
        return true;
    }
    void close() override { closed = true; }
    void setTitle(const std::string& text) override { title = text; }
    void setMessage(const std::string& text) override { messages.push_back(text); }
    void setPercentRange(int min, int max) override { percentRanges.push_back({min, max}); }
    void setItemRange(int min, int max) override { itemRanges.push_back({min, max}); }
    void setPercent(int value) override { percents.push_back(value); }
    void setItem(int value) override { items.push_back(value); }
    // Each poll counts up before the comparison, so with cancelAtPoll 3 only the third poll
    // returns true. With 0, no poll ever matches, since the count starts at 1.
    bool cancelled() override { return ++polls == cancelAtPoll; }

    int cancelAtPoll = 0;
    int polls = 0;
    bool created = false, closed = false, percentMode = false;
    std::string title;
    std::vector<std::string> messages;
    std::vector<std::pair<int, int>> percentRanges, itemRanges;
    std::vector<int> percents, items;
};

}  // namespace pd::test
