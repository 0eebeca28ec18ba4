#include <cstdio>

#include "cli/CliContext.h"
#include "cli/TrackArgs.h"
#include "operations/TrackLock.h"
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
    // The command holds the store's lock from its start: the position names the track now.
    if (!setTrackLock(*folder, context.storeRoot, identityAt(*folder, p - 1), on))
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
