#pragma once
#include <string>
#include <vector>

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

}  // namespace pd::cli
