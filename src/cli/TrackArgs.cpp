/*
 * Holds helpers shared by the commands: finding the store's first voice folder through the
 * CardRegistry, turning 1-based position text into a checked number, converting UTF-8 text to the
 * card's text with warnings, and mapping codec and mode names to their types.
 */
#include "cli/TrackArgs.h"

#include <cstdio>
#include <cstdlib>

#include "base/CodePage.h"
#include "base/ShiftJis.h"
#include "cli/CliContext.h"
#include "storage/CardRegistry.h"

namespace pd::cli {

VoiceFolder* firstFolder(const CliContext& context) {
    VoiceCard* card = CardRegistry::instance().findOrCreate(context.storeRoot);
    return card && card->folderCount() > 0 ? card->folderAt(0) : nullptr;
}

// Unlike firstFolder, reports the missing folder itself, so callers only return a failure code.
bool openFirstFolder(CliContext& context, VoiceCard*& card, VoiceFolder*& folder) {
    card = CardRegistry::instance().findOrCreate(context.storeRoot);
    folder = card && card->folderCount() > 0 ? card->folderAt(0) : nullptr;
    if (!folder) {
        fail("the store has no voice folder");
        return false;
    }
    return true;
}

// Returns the position or -1; only plain digits are accepted, so "+3" and " 3" fail.
int parsePosition(const std::string& text, int count) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    // At most four digits keeps atoi far from overflow; "007" is allowed and gives 7.
    if (text.size() > 4) return -1;
    int value = std::atoi(text.c_str());
    // 0 and anything above count give -1, so an empty folder refuses every position.
    return value >= 1 && value <= count ? value : -1;
}

std::string storeText(const std::string& utf8, const std::string& what, size_t maxBytes) {
    int replaced = 0;
    std::string text = Utf8ToStore(utf8, &replaced);
    if (replaced > 0)
        std::fprintf(stderr,
                     "pocketdeck-cli: warning: %s: %d character%s the card cannot hold stored "
                     "as \"?\"\n",
                     what.c_str(), replaced, replaced == 1 ? "" : "s");
    // maxBytes 0 means no limit; the cut uses CharSafePrefixLength so a multi-byte character is
    // never split.
    if (maxBytes > 0 && text.size() > maxBytes) {
        text.resize(CharSafePrefixLength(text, maxBytes));
        std::fprintf(stderr, "pocketdeck-cli: warning: %s: cut to %zu bytes (at most %zu)\n",
                     what.c_str(), text.size(), maxBytes);
    }
    return text;
}

// codec is left unchanged when the name is unknown.
bool parseCodec(const std::string& text, CodecType& codec) {
    if (text == "adpcm2")
        codec = CodecType::Adpcm2;
    else if (text == "g726")
        codec = CodecType::G726;
    else if (text == "trc")
        codec = CodecType::Trc;
    else
        return false;
    return true;
}

bool parseMode(const std::string& text, RecordingMode& mode) {
    if (text == "HQ")
        mode = RecordingMode::HQ;
    else if (text == "SP")
        mode = RecordingMode::SP;
    else if (text == "LP")
        mode = RecordingMode::LP;
    else if (text == "FQ")
        mode = RecordingMode::FQ;
    else
        return false;
    return true;
}

}  // namespace pd::cli
