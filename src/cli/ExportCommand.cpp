#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/TrackExport.h"
#include "base/CodePage.h"
#include "base/Language.h"
#include "cli/CliContext.h"
#include "cli/TerminalText.h"
#include "cli/TrackArgs.h"
#include "platform/Paths.h"
#include "storage/StoreChecker.h"
#include "storage/VoiceFolder.h"

namespace pd::cli {
namespace {

// The track at a 0-based play-order position of the folder as the decoder takes it.
TrackHolder trackAt(const std::string& root, VoiceFolder* folder, int position) {
    TrackHolder track;
    track.rootPath = root;
    track.folder = folder;
    track.mob = folder->numberAt(position);
    if (track.mob >= 1) folder->readInfo(track.mob, track.info);
    return track;
}

bool parseAnyPosition(const std::string& text, int& position) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > 100000) return false;
    position = static_cast<int>(value);
    return true;
}

int exportOne(const TrackHolder& track, int position, const std::string& out) {
    if (track.mob < 1) return fail("no track at position " + std::to_string(position));
    // A record that lies about its file (a length, a size, a codec) is not decoded.
    auto faults = checkTrack(*static_cast<VoiceFolder*>(track.folder), track.mob);
    if (!faults.empty())
        return fail("track " + std::to_string(position) + ": " + faults.front() +
                    " (see check); not exported");
    if (!isPlayable(track.info.codec))
        return fail("track " + std::to_string(position) + " is in the codec " +
                    codecName(track.info.codec) + ", which cannot be decoded");
    std::string error;
    if (!ExportTrackToWav(DecoderService::instance(), track, out, &error))
        return fail("track " + std::to_string(position) + ": " + printable(error));
    std::printf("%s\n", printable(out).c_str());
    return kExitOk;
}

}  // namespace

int runExport(CliContext& context) {
    const auto& args = context.args;
    const bool all = !args.empty() && args[0] == "--all";
    if (args.size() != 2) return usageError("export needs POSITION OUT.wav or --all DIR");
    int position = 0;
    if (!all && !parseAnyPosition(args[0], position))
        return usageError("export: not a track position: " + args[0]);

    VoiceFolder* folder = firstFolder(context);
    const int count = folder ? folder->trackCount() : 0;
    if (!all) {
        if (position > count) return fail("no track at position " + args[0]);
        return exportOne(trackAt(context.storeRoot, folder, position - 1), position, args[1]);
    }

    std::string dir = args[1];
    EnsureTrailingSeparator(dir);
    if (!IsDirectory(dir)) CreateDirectoryPath(dir);
    if (!IsDirectory(dir)) return fail("cannot make the folder " + args[1]);
    int status = kExitOk;
    for (int p = 1; p <= count; ++p) {
        TrackHolder track = trackAt(context.storeRoot, folder, p - 1);
        const std::string& title = kanaMode() == 1 ? track.info.title1 : track.info.title2;
        if (exportOne(track, p, dir + ExportFileName(p, StoreToUtf8(title))) != kExitOk)
            status = kExitFailed;
    }
    return status;
}

}  // namespace pd::cli
