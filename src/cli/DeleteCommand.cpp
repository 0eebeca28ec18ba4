/*
 * Implements the delete command: it collects positions and a --yes flag, turns the positions into
 * sorted unique 0-based indexes, checks that the deleter can write the store, and runs the
 * deletion with a CLI message port installed so that its confirmation question is answered by
 * --yes. The deleted count comes from the folder's track count before and after.
 */
#include <algorithm>
#include <cstdio>

#include "base/Ports.h"
#include "cli/CliContext.h"
#include "cli/CliPorts.h"
#include "cli/TrackArgs.h"
#include "operations/TrackDeleter.h"
#include "operations/TrackSelection.h"
#include "storage/VoiceCard.h"

namespace pd::cli {

// delete POSITION... [--yes]: deletes the tracks at those list positions after the question
// (answered by --yes, before or after the command). The backup stays for this run only.
int runDelete(CliContext& context) {
    bool yes = context.yes;
    std::vector<std::string> positions;
    for (const auto& arg : context.args) {
        if (arg == "--yes" || arg == "-y")
            yes = true;
        else
            positions.push_back(arg);
    }
    if (positions.empty()) return usageError("delete needs at least one position");
    VoiceCard* card = nullptr;
    VoiceFolder* folder = nullptr;
    if (!openFirstFolder(context, card, folder)) return kExitFailed;

    std::vector<int> chosen;
    for (const auto& text : positions) {
        int p = parsePosition(text, folder->trackCount());
        if (p < 0) return usageError("delete: no track at position " + text);
        chosen.push_back(p - 1);
    }
    // Sorting and dropping duplicates makes "3 3" delete one track and lets the final count be
    // compared with the chosen size.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());

    TrackDeleter& deleter = TrackDeleter::instance();
    if (!deleter.canDelete(context.storeRoot, static_cast<int>(chosen.size())))
        return fail("the store cannot be written");
    CliMessagePort port(yes);
    MessagePort* previous = &messages();
    setMessagePort(&port);
    CliProgressPort progress;
    int before = folder->trackCount();
    int ran = deleter.deleteTracks(ListSelection(folder, chosen), context.storeRoot, &progress);
    // The previous port is put back before the result is examined, so nothing later answers
    // through this command's port.
    setMessagePort(previous);
    if (!ran) return fail("nothing deleted (confirm with --yes)");
    int deleted = before - folder->trackCount();
    std::printf("%d track%s deleted\n", deleted, deleted == 1 ? "" : "s");
    // Exit 1 when fewer tracks went than were chosen.
    return deleted == static_cast<int>(chosen.size()) ? kExitOk : kExitFailed;
}

}  // namespace pd::cli
