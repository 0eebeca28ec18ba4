/*
 * Command-line message and progress ports on standard error. Messages are flattened to one
 * printable line; yes/no and ok/cancel boxes get the --yes answer or a refusal, and any other box
 * is printed with the tool's prefix. Progress keeps the latest ranges and values and redraws a
 * single line in place, only when standard error is a terminal.
 */
#include "cli/CliPorts.h"

#include <unistd.h>

#include <cstdio>

#include "cli/TerminalText.h"

namespace pd::cli {

int CliMessagePort::showMessage(const std::string& message, unsigned flags) {
    // One line, with the line breaks of the string table as spaces; nothing a title holds
    // reaches the terminal as a control.
    std::string lines = message;
    for (char& c : lines)
        if (c == '\n') c = ' ';
    const std::string text = printable(lines);
    unsigned buttons = box::buttonsOf(flags);
    bool question = buttons == box::YesNo || buttons == box::YesNoCancel;
    if (question) {
        std::fprintf(stderr, "%s %s\n", text.c_str(), answerYes_ ? "[yes]" : "[no: use --yes]");
        return answerYes_ ? IdYes : refusingAnswer(flags);
    }
    if (buttons == box::OkCancel) {
        std::fprintf(stderr, "%s %s\n", text.c_str(), answerYes_ ? "[ok]" : "[cancelled: use --yes]");
        return answerYes_ ? IdOk : IdCancel;
    }
    std::fprintf(stderr, "pocketdeck-cli: %s\n", text.c_str());
    return refusingAnswer(flags);
}

bool CliProgressPort::create(bool percentMode) {
    percentMode_ = percentMode;
    terminal_ = ::isatty(STDERR_FILENO) == 1;
    return true;
}

void CliProgressPort::close() {
    // Returns to column 0 and erases the line, so later output does not follow a half-drawn bar.
    if (terminal_) std::fprintf(stderr, "\r\033[K");
}

void CliProgressPort::setPercentRange(int min, int max) {
    pMin_ = min;
    pMax_ = max;
}
void CliProgressPort::setItemRange(int, int max) {
    iMax_ = max;
}
void CliProgressPort::setPercent(int value) {
    percent_ = value;
    draw();
}
void CliProgressPort::setItem(int value) {
    item_ = value;
    draw();
}

void CliProgressPort::draw() {
    if (!terminal_) return;
    int span = pMax_ - pMin_;
    // E.g. percent_ 30 in the range 0..200 draws 15%; an empty range draws 0%.
    int p = span ? (percent_ - pMin_) * 100 / span : 0;
    if (percentMode_)
        std::fprintf(stderr, "\r\033[K%s %3d%%  %d/%d", printable(message_).c_str(), p, item_,
                     iMax_);
    else
        std::fprintf(stderr, "\r\033[K%s %3d%%", printable(message_).c_str(), p);
    std::fflush(stderr);
}

}  // namespace pd::cli
