#include <cstdio>

#include "base/CodePage.h"
#include "base/Language.h"
#include "cli/CliContext.h"
#include "cli/TrackArgs.h"
#include "operations/TitleChange.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace pd::cli {

// retitle POSITION TEXT [--second]: stores TEXT (UTF-8) as the track's first title, or with
// --second as its second title, the way the title editor does with KanaMode 1 or 0.
int runRetitle(CliContext& context) {
    bool second = false;
    std::vector<std::string> words;
    for (const auto& arg : context.args) {
        if (arg == "--second")
            second = true;
        else
            words.push_back(arg);
    }
    if (words.size() != 2) return usageError("retitle needs a position and a text");
    VoiceCard* card = nullptr;
    VoiceFolder* folder = nullptr;
    if (!openFirstFolder(context, card, folder)) return kExitFailed;
    int p = parsePosition(words[0], folder->trackCount());
    if (p < 0) return usageError("retitle: no track at position " + words[0]);
    int n = folder->numberAt(p - 1);

    setKanaMode(second ? 0 : 1);
    std::string text = storeText(words[1], "the title");
    int limit = titleLimit(*folder, n);
    if (static_cast<int>(text.size()) > limit)
        return fail("the title is too long (at most " + std::to_string(limit) + " bytes)");
    if (!changeTitle(*folder, context.storeRoot, n, text))
        return fail("the title was not stored");
    std::printf("track %d retitled\n", p);
    return kExitOk;
}

}  // namespace pd::cli
