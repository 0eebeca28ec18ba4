#pragma once
#include "base/MessagePort.h"
#include "base/ProgressPort.h"

namespace pd::cli {

// Messages on standard error by their text; questions are answered yes when --yes was given,
// otherwise refused.
class CliMessagePort : public MessagePort {
public:
    explicit CliMessagePort(bool answerYes) : answerYes_(answerYes) {}
    int showMessage(const std::string& text, unsigned flags) override;

private:
    bool answerYes_;
};

// Progress on standard error: one line rewritten in place when it is a terminal, nothing
// otherwise. Never cancelled (Ctrl+C ends the process).
class CliProgressPort : public ProgressPort {
public:
    bool create(bool percentMode) override;
    void close() override;
    void setTitle(const std::string&) override {}
    void setMessage(const std::string& text) override { message_ = text; }
    void setPercentRange(int min, int max) override;
    void setItemRange(int min, int max) override;
    void setPercent(int value) override;
    void setItem(int value) override;
    bool cancelled() override { return false; }

private:
    void draw();
    bool terminal_ = false;
    bool percentMode_ = true;
    std::string message_;
    int pMin_ = 0, pMax_ = 100, iMax_ = 100, percent_ = 0, item_ = 0;
};

}  // namespace pd::cli
