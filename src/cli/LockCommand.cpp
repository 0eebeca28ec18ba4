#include <cstdio>

#include "cli/CliContext.h"
#include "cli/TrackArgs.h"
#include "storage/StoreTransaction.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace pd::cli {
namespace {

int setLocked(CliContext& context, bool on) {
    const char* name = on ? "lock" : "unlock";
    if (context.args.size() != 1) return usageError(std::string(name) + " needs one position");
    VoiceCard* card = nullptr;
    VoiceFolder* folder = nullptr;
    if (!openFirstFolder(context, card, folder)) return kExitFailed;
    int p = parsePosition(context.args[0], folder->trackCount());
    if (p < 0) return usageError(std::string(name) + ": no track at position " + context.args[0]);
    StoreTransaction change(context.storeRoot, {folder}, StoreTransaction::Stale::Reload);
    if (!change.ok()) return fail("the store is being changed by another program; nothing was done");
    if (p > folder->trackCount())
        return usageError(std::string(name) + ": no track at position " + context.args[0]);
    const int failures = folder->tkm().writeFailures();
    folder->setLock(folder->numberAt(p - 1), on);
    if (folder->tkm().writeFailures() != failures)
        return fail(std::string("track ") + std::to_string(p) + " could not be " +
                    (on ? "locked" : "unlocked"));
    std::printf("track %d %s\n", p, on ? "locked" : "unlocked");
    return kExitOk;
}

}  // namespace

// lock POSITION / unlock POSITION: the track's protection flag.
int runLock(CliContext& context) {
    return setLocked(context, true);
}
int runUnlock(CliContext& context) {
    return setLocked(context, false);
}

}  // namespace pd::cli
