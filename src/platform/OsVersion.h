#pragma once
#include <string>

namespace pd {

// A system version record, for the version test that older code paths were written against.
// This platform reports itself as family Other, so every test on it yields no.
struct OsVersion {
    enum Family { Win9x, WinNT, Other } family = Other;
    int major = 0;
    int minor = 0;
    std::string servicePack;  // e.g. "Service Pack 2"
};

OsVersion CurrentOsVersion();

// 9x family: major above major9x, or equal with minor at least minor9x. NT family: major above
// majorNT; or equal with minor above minorNT; or equal to both with the service-pack number
// (read with "Service Pack %d", 0 when absent) at least servicePack. Other: no.
bool IsOsAtLeast(const OsVersion& v, int major9x, int minor9x, int majorNT, int minorNT,
                 int servicePack);

// The instance-mutex name: "Global\" + name when allowGlobal and the system is at least
// NT 5.0; otherwise the name itself.
std::string InstanceMutexName(const OsVersion& v, const std::string& name, bool allowGlobal);

}  // namespace pd
