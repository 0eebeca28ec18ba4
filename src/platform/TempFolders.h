#pragma once
#include <string>

namespace pd {

// The program's working folders, all below the private per-user working root (ending in '/').
std::string DeleteWorkFolder();   // <root>Tavelle/Delete/
std::string UndoWorkFolder();     // <root>Tavelle/Undo/
std::string CopyWorkFolder();     // <root>Tavelle/Copy/
std::string MailUnpackRoot();     // <root>QX2MAIL_EXT/
std::string WaveEditWorkFolder(); // <root>Tavelle/WaveEdit/

// Removes the wave-edit working folder (called when the player controller is made and ended).
void CleanTempFolders();

// The working folders' life in one run of a program (the player or the CLI). They hold
// copies of deleted messages (the delete backup) and unpacked packages, which must not stay
// on disk after the program ends.
//
// BeginWorkFolders (start-up, before any operation) takes a shared lock on
// <root>work.lock (flock). When no other run holds it, what a run that did not end normally
// left (the five folders above) is removed first. EndWorkFolders (the program's end) removes
// the five folders when no other run still uses them, then lets the lock go; a run still
// using them removes them at its own end. Only those five folders below the private working
// root are touched; that root is ours (PrivateTempRoot: mode 0700, owner checked). Nothing
// outside it is ever removed. Both are safe to call more than once; EndWorkFolders without
// BeginWorkFolders does nothing.
// Contract: main thread. Returns whether the folders were removed.
bool BeginWorkFolders();
bool EndWorkFolders();

}  // namespace pd
