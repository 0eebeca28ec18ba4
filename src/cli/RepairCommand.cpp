#include <cstdio>

#include "cli/CliContext.h"
#include "operations/RecordingRecovery.h"
#include "storage/StoreChecker.h"
#include "storage/StoreRepair.h"

namespace pd::cli {

// Undoes what an interrupted operation left (see repairCard), prints each change, then checks
// the store: exit 0 when it is consistent afterwards, 1 with the remaining faults otherwise.
int runRepair(CliContext& context) {
    if (!context.args.empty()) return usageError("repair takes no arguments");
    for (const auto& kept : RecoverRecordings(context.storeRoot)) std::printf("%s\n", kept.c_str());
    for (const auto& change : repairCard(context.storeRoot)) std::printf("%s\n", change.c_str());
    auto faults = checkCard(context.storeRoot);
    if (faults.empty()) {
        std::printf("The store is consistent.\n");
        return kExitOk;
    }
    for (const auto& fault : faults) std::printf("%s\n", fault.c_str());
    return fail("the store still has faults that repair does not fix");
}

}  // namespace pd::cli
