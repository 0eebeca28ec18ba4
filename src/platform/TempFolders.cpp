#include "platform/TempFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "platform/FileTree.h"
#include "platform/Paths.h"

namespace pd {

std::string RunWorkFolder() {
    return PrivateTempRoot() + "Tavelle/" + std::to_string(::getpid()) + "/";
}
std::string DeleteWorkFolder() { return RunWorkFolder() + "Delete/"; }
std::string UndoWorkFolder() { return RunWorkFolder() + "Undo/"; }
std::string CopyWorkFolder() { return RunWorkFolder() + "Copy/"; }
std::string MailUnpackRoot() { return PrivateTempRoot() + "QX2MAIL_EXT/"; }
std::string WaveEditWorkFolder() { return RunWorkFolder() + "WaveEdit/"; }

void CleanTempFolders() { removeTree(WaveEditWorkFolder()); }

namespace {

int lockFd = -1;

// Every run's working folders: only when no run uses them.
void removeWorkFolders() {
    removeTree(PrivateTempRoot() + "Tavelle/");
    removeTree(MailUnpackRoot());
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
    if (alone)
        removeWorkFolders();
    else
        removeTree(RunWorkFolder());  // this run's own; the others' stay theirs
    ::close(lockFd);  // lets the lock go
    lockFd = -1;
    return alone;
}

}  // namespace pd
