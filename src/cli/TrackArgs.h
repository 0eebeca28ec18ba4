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

// A codec as the commands name it (adpcm2, g726, trc) and a mode (HQ, SP, LP, FQ); false for
// any other text.
bool parseCodec(const std::string& text, CodecType& codec);
bool parseMode(const std::string& text, RecordingMode& mode);

}  // namespace pd::cli
