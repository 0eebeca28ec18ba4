#pragma once
#include "app/MessagePort.h"
#include "app/ProgressPort.h"

namespace pd::cli {

// Messages on standard error by their text; questions are answered yes when --yes was given,
// otherwise refused. Counts the errors shown so a command can turn them into exit status 1.
class CliMessagePort : public MessagePort {
public:
    explicit CliMessagePort(bool answerYes) : answerYes_(answerYes) {}
    int showMessage(const std::string& text, unsigned flags) override;
    int errorsShown() const { return errors_; }

private:
    bool answerYes_;
    int errors_ = 0;
};

// Progress on standard error: one line rewritten in place when it is a terminal, nothing
// otherwise. Never cancelled (Ctrl+C ends the process).
class CliProgressPort : public ProgressPort {
public:
    bool create(bool percentMode) override;
    void close() override;
    void setTitle(const std::string& text) override { title_ = text; }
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
    std::string title_, message_;
    int pMin_ = 0, pMax_ = 100, iMin_ = 0, iMax_ = 100, percent_ = 0, item_ = 0;
};

}  // namespace pd::cli
