#pragma once
// A seam in the file layer for the tests: this test program defines write() and pwrite()
// itself, so every write of the core (voice files, management files, backups, unpacking)
// passes through here. Armed for a folder, it refuses writes to files below that folder with
// ENOSPC, the way a full disk does.
#include <string>

namespace pd::test {

class WriteFaults {
public:
    enum class Mode {
        Once,      // only the failAt-th write is refused
        DiskFull,  // from the failAt-th write on, every write that needs new space is refused
                   // (one that stays within the size the file had when armed still works)
    };
    // Counts writes to files below folder whose name holds nameFilter (empty: any), from 1.
    static void arm(const std::string& folder, int failAt, Mode mode,
                    const std::string& nameFilter = {});
    static void disarm();
    static int refused();  // writes refused since arming
};

}  // namespace pd::test
