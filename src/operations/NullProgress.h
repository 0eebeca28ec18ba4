#pragma once
#include "base/ProgressPort.h"

namespace pd {

// A progress port that shows nothing and is never cancelled, for operations run without one.
class NullProgress : public ProgressPort {
public:
    bool create(bool) override { return true; }
    void close() override {}
    void setTitle(const std::string&) override {}
    void setMessage(const std::string&) override {}
    void setPercentRange(int, int) override {}
    void setItemRange(int, int) override {}
    void setPercent(int) override {}
    void setItem(int) override {}
    bool cancelled() override { return false; }
};

}  // namespace pd
