#include <algorithm>
#include <cstdio>

#include "cli/CliContext.h"
#include "cli/TrackArgs.h"
#include "operations/TrackOrder.h"
#include "storage/VoiceCard.h"

namespace pd::cli {

// move POSITION... --to POSITION: the tracks move together, in their order, before the track
// now at the --to position (one past the last position: to the end), as dragging them there
// in the list does.
int runMove(CliContext& context) {
    std::vector<std::string> positions;
    std::string to;
    for (size_t i = 0; i < context.args.size(); ++i) {
        const std::string& arg = context.args[i];
        if (arg == "--to") {
            if (i + 1 >= context.args.size()) return usageError("move: --to needs a position");
            to = context.args[++i];
        } else if (arg.rfind("--to=", 0) == 0) {
            to = arg.substr(5);
        } else {
            positions.push_back(arg);
        }
    }
    if (positions.empty() || to.empty()) return usageError("move needs positions and --to");
    VoiceCard* card = nullptr;
    VoiceFolder* folder = nullptr;
    if (!openFirstFolder(context, card, folder)) return kExitFailed;
    int count = folder->trackCount();
    std::vector<int> chosen;
    for (const auto& text : positions) {
        int p = parsePosition(text, count);
        if (p < 0) return usageError("move: no track at position " + text);
        chosen.push_back(p - 1);
    }
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    int target = parsePosition(to, count + 1);
    if (target < 0) return usageError("move: --to must be 1.." + std::to_string(count + 1));

    int moved = moveTracks(*folder, context.storeRoot, chosen, target - 1);
    if (moved < 0) return fail("the move could not be stored completely; check the play order");
    if (moved == 0) {
        std::printf("nothing moved (the target is one of the moved tracks)\n");
        return kExitOk;
    }
    std::printf("%zu track%s moved\n", chosen.size(), chosen.size() == 1 ? "" : "s");
    return kExitOk;
}

}  // namespace pd::cli
