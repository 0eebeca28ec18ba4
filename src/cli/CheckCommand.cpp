/*
 * Runs the store consistency check, prints each fault on its own line, and exits 0 only when no
 * fault is found.
 */
#include <cstdio>

#include "cli/CliContext.h"
#include "storage/StoreChecker.h"

namespace pd::cli {

int runCheck(CliContext& context) {
    if (!context.args.empty()) return usageError("check takes no arguments");
    auto faults = checkCard(context.storeRoot);
    for (const auto& fault : faults) std::printf("%s\n", fault.c_str());
    if (faults.empty()) {
        std::printf("The store is consistent.\n");
        return kExitOk;
    }
    return kExitFailed;
}

}  // namespace pd::cli
