#pragma once
#include <string>

namespace pd {

// The single-instance lock of the program family: a per-user lock file (flock) in the
// private working folder, named after the given name. Held for the life of the process once
// taken; the kernel releases it when the process ends, so a crash never leaves it stuck.
// Contract: call from the main thread at start-up. Returns 1 when another instance holds the
// lock (or the lock cannot be made), 0 when this process now holds it.
int CreateInstanceMutex(const std::string& name, bool allowGlobal);

// Path of the lock file for a name (also the base of the instance's local socket name).
std::string InstanceLockPath(const std::string& name);

}  // namespace pd
