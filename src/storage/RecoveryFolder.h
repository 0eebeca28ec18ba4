#pragma once
#include <string>

namespace pd {

// Where the store's repair keeps the voice files it cannot place in a track, so that no audio
// is ever deleted by a repair: "<root>/SD_VOICE.RECOVERED/<voice folder name>/", beside the
// store's SD_VOICE folder (outside it, so the store's scans never see it). The files keep
// their names; a name already taken there gets "-2", "-3", ... before its extension.
// Contract: any single thread that no one else uses the card's files from.

// The recovery folder of a voice folder (path "<root>/SD_VOICE/SD_VCnnn", any case), without
// a trailing '/'.
std::string recoveryFolderOf(const std::string& voiceFolderPath);

// Moves the entry at path (a file, a link, a pipe: whatever stands there) into the recovery
// folder of voiceFolderPath, creating the folder when missing, never replacing anything there.
// Returns its new path, or "" with errno set when it could not be moved (it then stays).
std::string keepInRecoveryFolder(const std::string& path, const std::string& voiceFolderPath);

}  // namespace pd
