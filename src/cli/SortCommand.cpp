/*
 * Implements sort, which maps a column word to a SortColumn and has sortTracks reorder the first
 * voice folder's play order, ascending unless --descending is given.
 */
#include <cstdio>

#include "cli/CliContext.h"
#include "cli/TrackArgs.h"
#include "operations/TrackOrder.h"
#include "storage/VoiceCard.h"

namespace pd::cli {

// sort title|length|date|size [--descending]: reorders the folder's play order by that list
// column, as clicking its header does.
int runSort(CliContext& context) {
    bool descending = false;
    std::string key;
    // --descending may appear anywhere; the first other word is the key and any further word is an
    // error.
    for (const auto& arg : context.args) {
        if (arg == "--descending")
            descending = true;
        else if (key.empty())
            key = arg;
        else
            return usageError("sort: unexpected argument " + arg);
    }
    SortColumn column;
    if (key == "title")
        column = SortColumn::Title;
    else if (key == "length")
        column = SortColumn::Length;
    else if (key == "date")
        column = SortColumn::Date;
    else if (key == "size")
        column = SortColumn::Size;
    else
        return usageError("sort needs title, length, date or size");
    VoiceCard* card = nullptr;
    VoiceFolder* folder = nullptr;
    if (!openFirstFolder(context, card, folder)) return kExitFailed;
    // On failure the stored play order is left as it was.
    if (!sortTracks(*folder, context.storeRoot, column, descending))
        return fail("the new order could not be stored; the play order is unchanged");
    std::printf("sorted by %s, %s\n", key.c_str(), descending ? "descending" : "ascending");
    return kExitOk;
}

}  // namespace pd::cli
