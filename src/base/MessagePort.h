#pragma once
#include <string>

namespace pd {

// Message box type flags, laid out like the classic system message box: buttons in the low
// four bits, the icon in bits 4..7, "second button is the default" as 0x100.
namespace box {
constexpr unsigned Ok = 0x0;
constexpr unsigned OkCancel = 0x1;
constexpr unsigned AbortRetryIgnore = 0x2;
constexpr unsigned YesNoCancel = 0x3;
constexpr unsigned YesNo = 0x4;
constexpr unsigned RetryCancel = 0x5;
constexpr unsigned IconError = 0x10;
constexpr unsigned IconQuestion = 0x20;
constexpr unsigned IconWarning = 0x30;
constexpr unsigned IconInformation = 0x40;
constexpr unsigned DefaultButton2 = 0x100;

constexpr unsigned buttonsOf(unsigned flags) { return flags & 0xF; }
constexpr unsigned iconOf(unsigned flags) { return flags & 0xF0; }
}  // namespace box

// Identifiers of the button that closed a message box.
enum Answer : int { IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7 };

// The one way the core shows a message or asks a question.
// Contract: called on the user-interface thread only (the GUI shows a modal skinned box; the
// CLI prints to standard error and answers from its options; tests record and script).
// text is UTF-8. Returns the Answer of the button pressed; a port that cannot ask returns the
// answer that refuses (IdNo for yes/no boxes, IdCancel where there is a Cancel, else IdOk).
class MessagePort {
public:
    virtual ~MessagePort() = default;
    virtual int showMessage(const std::string& text, unsigned flags) = 0;
};

// The answer a port gives when nobody can answer: the refusing one.
int refusingAnswer(unsigned flags);

}  // namespace pd
