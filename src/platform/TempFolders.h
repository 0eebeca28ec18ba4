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

}  // namespace pd
