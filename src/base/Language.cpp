/*
 * Keeps the process-wide language code and kana mode in atomics, so a reader on any thread sees a
 * whole value. Both start at 1 until set.
 */
#include "base/Language.h"

#include <atomic>
#include <cstdlib>

namespace pd {
namespace {
std::atomic<int> gLanguageCode{1};
std::atomic<int> gKanaMode{1};
}  // namespace

int languageCode() { return gLanguageCode; }
void setLanguageCode(int code) { gLanguageCode = code; }
int kanaMode() { return gKanaMode; }
void setKanaMode(int mode) { gKanaMode = mode; }

int languageCodeFromText(const std::string& text) {
    long value = std::strtol(text.c_str(), nullptr, 10);
    return (value >= 1 && value <= 6) ? static_cast<int>(value) : 7;
}

}  // namespace pd
