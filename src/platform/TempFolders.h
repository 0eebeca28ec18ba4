#pragma once
#include <string>

namespace pd {

// The program's working folders, all below the private per-user working root (ending in '/').
// The delete and undo backups and the copy and wave-edit folders belong to one run (process):
// their owners clear them before use, so a second program (the CLI beside the player) must
// never share them, or it would throw away the player's backup of deleted tracks.
std::string RunWorkFolder();      // <root>Tavelle/<pid>/
std::string DeleteWorkFolder();   // <root>Tavelle/<pid>/Delete/
std::string UndoWorkFolder();     // <root>Tavelle/<pid>/Undo/
std::string CopyWorkFolder();     // <root>Tavelle/<pid>/Copy/
std::string MailUnpackRoot();     // <root>QX2MAIL_EXT/ (one fresh folder per import below it)
std::string WaveEditWorkFolder(); // <root>Tavelle/<pid>/WaveEdit/

// Removes the wave-edit working folder (called when the player controller is made and ended).
void CleanTempFolders();

// The working folders' life in one run of a program (the player or the CLI). They hold
// copies of deleted messages (the delete backup) and unpacked packages, which must not stay
// on disk after the program ends.
//
// BeginWorkFolders (start-up, before any operation) takes a shared lock on
// <root>work.lock (flock). When no other run holds it, what runs that did not end normally
// left (<root>Tavelle/ and <root>QX2MAIL_EXT/) is removed first. EndWorkFolders (the
// program's end) removes this run's own folder, and both trees when no other run still uses
// them, then lets the lock go. Only those folders below the private working root are touched; that root is ours (PrivateTempRoot: mode 0700, owner checked). Nothing
// outside it is ever removed. Both are safe to call more than once; EndWorkFolders without
// BeginWorkFolders does nothing.
// Contract: main thread. Returns whether the folders were removed.
bool BeginWorkFolders();
bool EndWorkFolders();

}  // namespace pd
