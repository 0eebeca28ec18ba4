/*
 * Implements the export command, which decodes tracks of the store's first voice folder into audio
 * files. Options are split from words, the last word being the output; positions are parsed
 * without a folder bound and checked against the track count later. A single position with a
 * non-folder output is written to that exact file, its format from --format or the extension;
 * otherwise each position becomes a named file in an output folder made on demand. Each track goes
 * through the store checker and a codec test before the decoder runs.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "cli/CliContext.h"
#include "cli/TerminalText.h"
#include "cli/TrackArgs.h"
#include "operations/TrackExporter.h"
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
    // numberAt maps the play-order position to a record number; below 1 means no track there, and
    // readInfo is then skipped, leaving info at its defaults.
    track.mob = folder->numberAt(position);
    if (track.mob >= 1) folder->readInfo(track.mob, track.info);
    return track;
}

bool parseAnyPosition(const std::string& text, int& position) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // Only the syntax and the range 1..100000 are checked here, and trailing text is refused;
    // whether the track exists is decided later against the folder's count.
    if (text.empty() || *end != '\0' || value < 1 || value > 100000) return false;
    position = static_cast<int>(value);
    return true;
}

int exportOne(const TrackHolder& track, int position, const std::string& out,
              ExportFormat format) {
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
    if (!ExportTrackToFile(DecoderService::instance(), track, out, format,
                           TrackTitleUtf8(track.info), &error))
        return fail("track " + std::to_string(position) + ": " + printable(error));
    std::printf("%s\n", printable(out).c_str());
    return kExitOk;
}

std::string unknownFormat(const std::string& what) {
    return "export: " + what + "; the formats are " + ExportFormatList();
}

}  // namespace

// export POSITION... OUT [--format F] | export --all DIR [--format F]
// One position and OUT not a folder: OUT is the file, its format from --format or its
// extension. Otherwise OUT is a folder (made when missing) that gets one file a track, named
// by position and title, in --format (default WAV).
int runExport(CliContext& context) {
    std::vector<std::string> words;
    std::string formatName;
    bool all = false;
    const auto& args = context.args;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--format") {
            if (i + 1 >= args.size()) return usageError("export: --format needs a format");
            formatName = args[++i];
        } else if (args[i].rfind("--format=", 0) == 0) {
            formatName = args[i].substr(9);
        } else if (args[i] == "--all") {
            all = true;
        } else {
            words.push_back(args[i]);
        }
    }
    // Without --all a position and OUT are both needed; with --all exactly one word, the folder,
    // so "export --all 3 dir" is a usage error.
    if (words.size() < (all ? 1u : 2u) || (all && words.size() != 1))
        return usageError("export needs POSITION... OUT or --all DIR");
    ExportFormat format = ExportFormat::Wav;
    const bool chosenFormat = !formatName.empty();
    if (chosenFormat && !ExportFormatFromName(formatName, format))
        return usageError(unknownFormat("unknown format " + formatName));

    const std::string out = words.back();
    words.pop_back();
    std::vector<int> positions;
    for (const auto& w : words) {
        int position = 0;
        if (!parseAnyPosition(w, position)) return usageError("export: not a track position: " + w);
        positions.push_back(position);
    }

    VoiceFolder* folder = firstFolder(context);
    // A missing folder counts as empty, so every position then reports no track.
    const int count = folder ? folder->trackCount() : 0;
    if (all)
        for (int p = 1; p <= count; ++p) positions.push_back(p);

    // More than one track, or an OUT that already is a folder, means folder output.
    const bool intoFolder = all || positions.size() > 1 || IsDirectory(out);
    if (!intoFolder) {
        if (!chosenFormat && !ExportFormatFromPath(out, format))
            return usageError(unknownFormat("the extension of " + out + " names no format"));
        // words[0] is still the position text here because OUT was popped off.
        if (positions[0] > count) return fail("no track at position " + words[0]);
        return exportOne(trackAt(context.storeRoot, folder, positions[0] - 1), positions[0], out,
                         format);
    }

    std::string dir = out;
    EnsureTrailingSeparator(dir);
    if (!IsDirectory(dir)) CreateDirectoryPath(dir);
    // The folder is tested again after creation, and this second test decides the failure.
    if (!IsDirectory(dir)) return fail("cannot make the folder " + out);
    int status = kExitOk;
    for (int p : positions) {
        if (p > count) {
            // A missing position is reported and skipped; the other tracks are still exported and
            // the status ends as 1.
            status = fail("no track at position " + std::to_string(p));
            continue;
        }
        TrackHolder track = trackAt(context.storeRoot, folder, p - 1);
        const std::string name = ExportFileNameFor(p, TrackTitleUtf8(track.info), format);
        if (exportOne(track, p, dir + name, format) != kExitOk) status = kExitFailed;
    }
    return status;
}

}  // namespace pd::cli
