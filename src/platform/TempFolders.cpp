#include "platform/TempFolders.h"

#include "platform/FileTree.h"
#include "platform/Paths.h"

namespace pd {

std::string DeleteWorkFolder() { return PrivateTempRoot() + "Tavelle/Delete/"; }
std::string UndoWorkFolder() { return PrivateTempRoot() + "Tavelle/Undo/"; }
std::string CopyWorkFolder() { return PrivateTempRoot() + "Tavelle/Copy/"; }
std::string MailUnpackRoot() { return PrivateTempRoot() + "QX2MAIL_EXT/"; }
std::string WaveEditWorkFolder() { return PrivateTempRoot() + "Tavelle/WaveEdit/"; }

void CleanTempFolders() { removeTree(WaveEditWorkFolder()); }

}  // namespace pd
