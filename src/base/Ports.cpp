/*
 * Holds the process-wide message port and string table behind atomic pointers that start at
 * file-local defaults: a port that writes each message to standard error and gives the refusing
 * answer, and a table whose every text is empty. The setters install a caller's object, or put the
 * default back on nullptr.
 */
#include "base/Ports.h"

#include <atomic>
#include <cstdio>

namespace pd {
namespace {

class StderrMessagePort final : public MessagePort {
public:
    int showMessage(const std::string& text, unsigned flags) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        return refusingAnswer(flags);
    }
};

class EmptyStringTable final : public StringTable {
public:
    std::string text(int) const override { return {}; }
};

StderrMessagePort defaultMessages;
EmptyStringTable defaultStrings;
std::atomic<MessagePort*> currentMessages{&defaultMessages};
std::atomic<const StringTable*> currentStrings{&defaultStrings};

}  // namespace

// Returns No for a yes/no box, Cancel for the four button sets listed with it, and Ok for any
// other set; both the default port and CliMessagePort answer with it.
int refusingAnswer(unsigned flags) {
    switch (box::buttonsOf(flags)) {
        case box::YesNo:
            return IdNo;
        case box::OkCancel:
        case box::AbortRetryIgnore:
        case box::YesNoCancel:
        case box::RetryCancel:
            return IdCancel;
        default:
            return IdOk;
    }
}

MessagePort& messages() { return *currentMessages.load(); }
void setMessagePort(MessagePort* port) { currentMessages = port ? port : &defaultMessages; }

const StringTable& strings() { return *currentStrings.load(); }
void setStringTable(const StringTable* table) { currentStrings = table ? table : &defaultStrings; }

std::string loadString(int id) { return strings().text(id); }

}  // namespace pd
