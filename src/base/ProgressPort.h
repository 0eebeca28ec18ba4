#pragma once
#include <string>

namespace pd {

// Progress of a long operation (transfers, imports, deletions) and its cancel request.
// The operation runs on the user-interface thread and calls the port between steps; the GUI's
// window processes pending events on every call so that it stays responsive, the CLI prints,
// tests record. Cancelling only raises a flag that the operation polls with cancelled();
// the operation decides when to stop and closes the port.
// Percent mode shows two bars (percent of the current item, and items done); item mode one
// bar whose position is derived from the item value (see ProgressText).
// Contract: user-interface thread only; texts are UTF-8.
class ProgressPort {
public:
    virtual ~ProgressPort() = default;
    // Opens the display; false when it cannot be shown (the operation carries on without it).
    virtual bool create(bool percentMode) = 0;
    virtual void close() = 0;
    virtual void setTitle(const std::string& text) = 0;
    virtual void setMessage(const std::string& text) = 0;
    virtual void setPercentRange(int min, int max) = 0;
    virtual void setItemRange(int min, int max) = 0;
    virtual void setPercent(int value) = 0;
    virtual void setItem(int value) = 0;
    // Returns the cancel request and clears it (two presses before a poll count once).
    virtual bool cancelled() = 0;
};

// The arithmetic and texts every progress display shares.
struct ProgressText {
    // "%d%%" of (position - min) * 100 / (max - min); 100 stays 100, other values modulo 100.
    static std::string percent(int position, int min, int max);
    // "%d/%d".
    static std::string count(int item, int itemMax);
    // Item mode: the bar position for a value, (value + (pmax - pmin) * offset) / (imax - imin).
    static int itemModePosition(int value, int percentMin, int percentMax, int itemOffset,
                                int itemMin, int itemMax);
};

}  // namespace pd
