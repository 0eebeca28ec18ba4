#pragma once
// A seam in the file layer for the tests: this test program defines write(), pwrite(),
// rename() and unlink() itself, so every write of the core (voice files, management files,
// copies, backups, unpacking), every rename over a file and every deletion passes through
// here. Armed for a folder, it counts those operations on files below that folder and fails
// one of them (writes with ENOSPC as a full disk does, renames and deletions with EIO as a
// failing card does), or kills the process there as a crash or a pulled card would.
#include <string>

namespace pd::test {

class WriteFaults {
public:
    enum class Mode {
        Once,      // only the failAt-th operation (write, rename or delete) is refused
        DiskFull,  // counting writes only: from the failAt-th on, every write that needs new
                   // space is refused (one that stays within the size the file had when armed
                   // still works); renames and deletions work
        Kill,      // the process kills itself with SIGKILL just before the failAt-th operation
        Count,     // nothing fails: only counts (failAt is ignored)
    };
    enum class Op { None, Write, Rename, Delete };

    // Counts operations on files below folder whose name holds nameFilter (empty: any), from 1.
    static void arm(const std::string& folder, int failAt, Mode mode,
                    const std::string& nameFilter = {});
    static void disarm();
    static int refused();   // operations refused since arming
    static int counted();   // operations counted since arming
    static Op refusedOp();  // the kind of the last operation refused
};

}  // namespace pd::test
