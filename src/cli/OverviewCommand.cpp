/*
 * Implements the overview command, which renders a track's peak-envelope picture into a PNG file.
 * It parses a position, an output name and optional sides, resolves the position in the first
 * voice folder, and refuses tracks the store checker faults or whose codec cannot be decoded. It
 * then decodes the track into a peak envelope, renders that into an RGBA image and writes the
 * image.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/DecoderService.h"
#include "audio/OverviewPicture.h"
#include "audio/PeakEnvelope.h"
#include "cli/CliContext.h"
#include "cli/TerminalText.h"
#include "cli/TrackArgs.h"
#include "platform/PngFile.h"
#include "storage/StoreChecker.h"
#include "storage/VoiceFolder.h"

namespace pd::cli {
namespace {

constexpr int kDefaultWidth = 922, kDefaultHeight = 60;
constexpr int kMaxSide = 8192;

bool parseSide(const std::string& text, int& value) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // Each side must be a whole number from 8 to kMaxSide; trailing text such as "100px" is
    // refused.
    if (text.empty() || *end != '\0' || v < 8 || v > kMaxSide) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

// overview POSITION -o OUT.png [--width N] [--height N]: the picture the player's overview
// strip shows of a track (its wave, the pauses skip-silence shortens), as a PNG file.
int runOverview(CliContext& context) {
    std::string positionText, out;
    int width = kDefaultWidth, height = kDefaultHeight;
    const auto& args = context.args;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The lambda advances i past the value it returns, so the loop does not read that value
        // again as a position.
        auto value = [&]() -> const std::string* {
            return i + 1 < args.size() ? &args[++i] : nullptr;
        };
        if (arg == "-o" || arg == "--output") {
            const std::string* v = value();
            if (!v) return usageError("overview: -o needs a file name");
            out = *v;
        } else if (arg == "--width" || arg == "--height") {
            const std::string* v = value();
            int& side = arg == "--width" ? width : height;
            // parseSide leaves the side unchanged when it fails, and the command stops with a
            // usage error.
            if (!v || !parseSide(*v, side))
                return usageError("overview: " + arg + " needs a number from 8 to 8192");
        } else if (!arg.empty() && arg[0] == '-') {
            // Any other argument starting with '-' is refused, so a negative number never reaches
            // parsePosition.
            return usageError("overview: unknown option " + arg);
        } else if (positionText.empty()) {
            positionText = arg;
        } else {
            return usageError("overview: one position only");
        }
    }
    if (positionText.empty() || out.empty())
        return usageError("overview: a position and -o OUT.png are needed");

    VoiceFolder* folder = firstFolder(context);
    const int count = folder ? folder->trackCount() : 0;
    const int position = parsePosition(positionText, count);
    if (position < 1) return fail("no track at position " + printable(positionText));
    TrackHolder track;
    track.rootPath = context.storeRoot;
    track.folder = folder;
    track.mob = folder->numberAt(position - 1);
    // A position can be in range and still hold no record.
    if (track.mob < 1) return fail("no track at position " + positionText);
    folder->readInfo(track.mob, track.info);
    auto faults = checkTrack(*folder, track.mob);
    if (!faults.empty())
        return fail("track " + positionText + ": " + faults.front() + " (see check)");
    if (!isPlayable(track.info.codec))
        return fail("track " + positionText + " is in the codec " + codecName(track.info.codec) +
                    ", which cannot be decoded");

    DecoderService decoder;
    PeakEnvelopeBuilder builder(track.info.durationMs);
    if (!ComputePeakEnvelope(decoder, track, builder))
        return fail("track " + positionText + " cannot be decoded");
    const PeakEnvelope envelope = builder.take();

    RgbaImage image;
    image.resize(width, height);
    OverviewMarks marks;
    // Only the duration is set in the marks, the rest keep their defaults, and the colours are the
    // defaults too.
    marks.durationMs = track.info.durationMs;
    RenderOverview(envelope, marks, OverviewColours{}, 1, image);
    std::string error;
    if (!WritePng(out, image.width, image.height, image.pixels, &error))
        return fail("cannot write " + printable(out) + ": " + printable(error));
    std::printf("%s\n", printable(out).c_str());
    return kExitOk;
}

}  // namespace pd::cli
