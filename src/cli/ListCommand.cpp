/*
 * Implements the list command: it walks the first voice folder in play order, reads each record's
 * info and part count, applies an optional title filter, and prints either a fixed-width table or
 * a JSON array. Titles are converted from the store encoding to UTF-8 before filtering; the table
 * prints only the first title, made printable, while JSON carries both.
 */
#include <cstdio>
#include <string>

#include "base/CodePage.h"
#include "base/JsonText.h"
#include "cli/CliContext.h"
#include "cli/TerminalText.h"
#include "cli/TrackArgs.h"
#include "operations/TrackFilter.h"
#include "storage/VoiceFolder.h"

namespace pd::cli {
namespace {

std::string dateText(const TrackInfo& info) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", info.year, info.month, info.day,
                  info.hour, info.minute, info.second);
    return buf;
}

std::string durationText(uint32_t ms) {
    char buf[32];
    uint32_t s = ms / 1000;
    // Hours are not wrapped; e.g. 3725000 ms is 3725 s, printed 1:02:05.
    std::snprintf(buf, sizeof buf, "%u:%02u:%02u", s / 3600, (s / 60) % 60, s % 60);
    return buf;
}

}  // namespace

int runList(CliContext& context) {
    bool json = false;
    TrackFilter filter;
    const auto& args = context.args;
    // --match and --match= both set the filter query; any other argument is a usage error.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--match") {
            if (i + 1 >= args.size()) return usageError("list: --match needs a text");
            filter.setQuery(args[++i]);
        } else if (args[i].rfind("--match=", 0) == 0) {
            filter.setQuery(args[i].substr(8));
        } else {
            return usageError("list: unknown argument " + args[i]);
        }
    }
    VoiceFolder* folder = firstFolder(context);
    int count = folder ? folder->trackCount() : 0;

    if (json)
        std::printf("[");
    else
        std::printf("%4s %4s %5s %-7s %-4s %9s  %-19s %10s %s  %s\n", "#", "MOB", "parts", "codec",
                    "mode", "length", "date", "bytes", "L", "title");
    // first decides the comma before each JSON object and how the closing bracket is printed.
    bool first = true;
    for (int position = 0; position < count; ++position) {
        int n = folder->numberAt(position);
        // Skipped positions still count in position + 1, so numbering follows the full list.
        if (n < 1) continue;
        TrackInfo info;
        folder->readInfo(n, info);
        int parts = folder->partCount(n);
        std::string title1 = StoreToUtf8(info.title1);
        std::string title2 = StoreToUtf8(info.title2);
        // Positions stay those of the whole list, as the player's filtered list keeps them.
        if (filter.active() && !filter.matches(MakeTrackFilterEntry(title1, title2, info)))
            continue;
        // A year of 0 is taken as no date: JSON gets null and the table a dash.
        if (json) {
            std::printf(
                "%s\n  {\"position\": %d, \"number\": %d, \"parts\": %d, \"codec\": \"%s\", "
                "\"mode\": \"%s\", \"durationMs\": %u, \"title1\": %s, \"title2\": %s, "
                "\"titleForm\": %d, \"date\": %s, \"fileBytes\": %u, \"locked\": %s}",
                first ? "" : ",", position + 1, n, parts, codecName(info.codec),
                modeName(info.mode), info.durationMs, jsonString(title1).c_str(),
                jsonString(title2).c_str(), info.titleForm,
                info.year ? jsonString(dateText(info)).c_str() : "null", info.fileBytes,
                info.locked ? "true" : "false");
        } else {
            std::printf("%4d %4d %5d %-7s %-4s %9s  %-19s %10u %s  %s\n", position + 1, n, parts,
                        codecName(info.codec), modeName(info.mode),
                        durationText(info.durationMs).c_str(),
                        info.year ? dateText(info).c_str() : "-", info.fileBytes,
                        info.locked ? "L" : " ", printable(title1).c_str());
        }
        first = false;
    }
    // An empty result prints "[]"; otherwise the bracket follows a newline after the last object.
    if (json) std::printf("%s]\n", first ? "" : "\n");
    return kExitOk;
}

}  // namespace pd::cli
