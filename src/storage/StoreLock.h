#pragma once
#include <string>

namespace pd {

// The exclusive advisory lock of a store (a card root), held by every operation that writes
// the store for the whole operation, so that two programs (the player and the command-line
// tool, or two tool runs) never rewrite the same management files from different copies.
//
// The lock is flock(2) on the file ".pocketdeck-lock" in the card root, beside SD_VOICE (made
// when missing and never removed; a lock file that exists but cannot be written is opened for
// reading, which flock accepts). When the root cannot hold that file (a read-only mount, a
// folder of another user) the lock file is "<working root>store-locks/<hash>.lock", keyed by
// the root's canonical path. The kernel drops the lock when the process ends, so a crash
// never leaves a store locked.
//
// Within one process the lock nests: a second StoreLock on the same store (an operation
// called from an operation, the command-line tool around a whole command) only counts; the
// file is unlocked when the outermost one ends. A lock held by another process is waited for
// up to waitMilliseconds() (polling), then refused: held() is false, message 20001 ("the
// store is being changed by another program") is shown unless the lock was made quiet, and
// the caller must write nothing.
//
// Contract: user-interface thread (the nesting table is guarded, so any thread is safe, but a
// store's writers all run there). Not copyable; the lock ends with the object.
class StoreLock {
public:
    enum class Report { Message, Quiet };
    explicit StoreLock(const std::string& cardRoot, Report report = Report::Message);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    bool held() const { return held_; }

    // How long a writer waits for another program's lock (default 2000 ms; tests lower it).
    static int waitMilliseconds();
    static void setWaitMilliseconds(int ms);

    // The lock file of a store as described above (for tools and tests).
    static std::string lockFilePath(const std::string& cardRoot);

private:
    std::string key_;
    bool held_ = false;
};

}  // namespace pd
