/*
 * Version tests written for other systems; CurrentOsVersion returns the default record, family
 * Other, so IsOsAtLeast is false and InstanceMutexName returns the name unchanged here.
 */
#include "platform/OsVersion.h"

#include <cstdio>

namespace pd {

OsVersion CurrentOsVersion() { return OsVersion{}; }

bool IsOsAtLeast(const OsVersion& v, int major9x, int minor9x, int majorNT, int minorNT,
                 int servicePack) {
    switch (v.family) {
        case OsVersion::Win9x:
            return v.major > major9x || (v.major == major9x && v.minor >= minor9x);
        case OsVersion::WinNT: {
            if (v.major > majorNT) return true;
            if (v.major != majorNT) return false;
            if (v.minor > minorNT) return true;
            if (v.minor != minorNT) return false;
            int sp = 0;
            // A text without the pattern, such as an empty one, counts as service pack 0; "Service
            // Pack 2" against servicePack 3 gives false.
            if (std::sscanf(v.servicePack.c_str(), "Service Pack %d", &sp) != 1) sp = 0;
            return sp >= servicePack;
        }
        default:
            return false;
    }
}

std::string InstanceMutexName(const OsVersion& v, const std::string& name, bool allowGlobal) {
    if (allowGlobal && IsOsAtLeast(v, 9, 0, 5, 0, 0)) return "Global\\" + name;
    return name;
}

}  // namespace pd
