#pragma once
#include <string>
#include <vector>

#include "storage/TrackTypes.h"

namespace pd {
class VoiceCard;
class VoiceFolder;
}  // namespace pd

namespace pd::cli {

struct CliContext;

// The folder the track commands work on: the store's first voice folder, as the player shows
// it; nullptr when the store has none.
VoiceFolder* firstFolder(const CliContext& context);

// The same for commands that need the folder: sets card and folder; false (after a message
// on standard error) when there is none.
bool openFirstFolder(CliContext& context, VoiceCard*& card, VoiceFolder*& folder);

// Parses a track position as the list prints it (1..count); -1 when it is not one.
int parsePosition(const std::string& text, int count);

// A UTF-8 text in the store's code page, for a title or name. Characters the code page cannot
// hold become one '?' each, with a warning on standard error naming what (e.g. "title 2");
// with maxBytes > 0 a longer text is cut there on a character boundary, also with a warning.
std::string storeText(const std::string& utf8, const std::string& what, size_t maxBytes = 0);

// A codec as the commands name it (adpcm2, g726, trc) and a mode (HQ, SP, LP, FQ); false for
// any other text.
bool parseCodec(const std::string& text, CodecType& codec);
bool parseMode(const std::string& text, RecordingMode& mode);

}  // namespace pd::cli
