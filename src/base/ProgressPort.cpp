/*
 * Shared progress arithmetic and label texts; all three helpers are pure functions of their
 * arguments.
 */
#include "base/ProgressPort.h"

#include <cstdio>

namespace pd {

std::string ProgressText::percent(int position, int min, int max) {
    int span = max - min;
    // Widened to long long so that (position - min) * 100 cannot overflow int; e.g. 150 in
    // 100..300 gives 50 * 100 / 200 = 25.
    int p = span != 0 ? static_cast<int>((static_cast<long long>(position) - min) * 100 / span) : 0;
    // Only an exact 100 is kept, so 250 becomes 50.
    if (p != 100) p %= 100;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d%%", p);
    return buf;
}

std::string ProgressText::count(int item, int itemMax) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d/%d", item, itemMax);
    return buf;
}

int ProgressText::itemModePosition(int value, int percentMin, int percentMax, int itemOffset,
                                   int itemMin, int itemMax) {
    int span = itemMax - itemMin;
    if (span == 0) return value;
    // E.g. value 30, percent range 0..100, offset 2, items 0..5: (30 + 200) / 5 = 46.
    long long top = static_cast<long long>(value) +
                    static_cast<long long>(percentMax - percentMin) * itemOffset;
    return static_cast<int>(top / span);
}

}  // namespace pd
