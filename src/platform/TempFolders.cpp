#include "platform/TempFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/FileTree.h"
#include "platform/Paths.h"

namespace pd {

std::string DeleteWorkFolder() { return PrivateTempRoot() + "Tavelle/Delete/"; }
std::string UndoWorkFolder() { return PrivateTempRoot() + "Tavelle/Undo/"; }
std::string CopyWorkFolder() { return PrivateTempRoot() + "Tavelle/Copy/"; }
std::string MailUnpackRoot() { return PrivateTempRoot() + "QX2MAIL_EXT/"; }
std::string WaveEditWorkFolder() { return PrivateTempRoot() + "Tavelle/WaveEdit/"; }

void CleanTempFolders() { removeTree(WaveEditWorkFolder()); }

namespace {

int lockFd = -1;

void removeWorkFolders() {
    for (const std::string& folder : {DeleteWorkFolder(), UndoWorkFolder(), CopyWorkFolder(),
                                      MailUnpackRoot(), WaveEditWorkFolder()})
        removeTree(folder);
}

// Whether this process alone uses the working folders now (an exclusive lock taken at once).
bool aloneNow() {
    return lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

bool BeginWorkFolders() {
    if (lockFd < 0) {
        std::string path = PrivateTempRoot() + "work.lock";
        lockFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd < 0) return false;  // without the lock nothing is removed
    }
    const bool alone = aloneNow();
    if (alone) removeWorkFolders();  // left by a run that did not end normally
    ::flock(lockFd, LOCK_SH);
    return alone;
}

bool EndWorkFolders() {
    if (lockFd < 0) return false;
    const bool alone = aloneNow();
    if (alone) removeWorkFolders();
    ::close(lockFd);  // lets the lock go
    lockFd = -1;
    return alone;
}

}  // namespace pd
