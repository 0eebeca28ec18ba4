/*
 * Implements the pack command, which writes a package file in one of two ways. With --tracks it
 * takes tracks from the store's first voice folder by their 1-based positions and hands them
 * unchanged to PackTracks. Otherwise it encodes each WAV argument with the chosen codec and mode
 * through a PackageWriter, calling begin, then one addWavTrack per file, then finish with the
 * output path. Each new track's title is the --title given in the same order or the file name, and
 * its date is --date or the file's modification time.
 */
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/WavReader.h"
#include "base/CodePage.h"
#include "cli/CliContext.h"
#include "cli/TrackArgs.h"
#include "operations/PackageWriter.h"
#include "operations/TrackPackager.h"
#include "operations/TrackRecorder.h"
#include "storage/TkmRecord.h"
#include "storage/VoiceFolder.h"

namespace pd::cli {
namespace {

using Date = tkm::RecordDate;

// "YYYY-MM-DD hh:mm:ss", every field in its calendar range.
bool parseDate(const std::string& text, Date& d) {
    // tail receives any character after the seconds: text with trailing junk such as "...
    // 12:00:00x" makes sscanf return 7, not 6, and is refused.
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &d.year, &d.month, &d.day, &d.hour,
                    &d.minute, &d.second, &tail) != 6)
        return false;
    // Each field is checked against its own range alone, so the day is accepted from 1 to 31
    // whatever the month.
    return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= 31 && d.hour >= 0 && d.hour <= 23 && d.minute >= 0 && d.minute <= 59 &&
           d.second >= 0 && d.second <= 59;
}

// Turns the file's modification time into a record date; a year of 0 from RecordingDateAt counts
// as failure, as does a failed stat.
bool modificationDate(const std::string& path, Date& d) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    d = RecordingDateAt(st.st_mtime);
    return d.year != 0;
}

// The file name without its folder and its last extension.
std::string baseTitle(const std::string& path) {
    // Example: "/rec/talk.part1.wav" gives "talk.part1"; only the last extension goes.
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    // dot > 0 keeps a name that starts with its only dot, such as ".wav", whole instead of making
    // it empty.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// pack --tracks 1,3,5 -o OUT.QKX: the store's tracks at those positions, as they are.
int packTracks(CliContext& context, const std::string& list, const std::string& out) {
    // With no folder the count is 0, so parsePosition refuses every word and the folder is never
    // dereferenced below.
    VoiceFolder* folder = firstFolder(context);
    const int count = folder ? folder->trackCount() : 0;
    std::vector<int> mobs;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        // When no comma is left, comma is npos and the substring runs to the end; an empty word
        // from ",," or a trailing comma fails on the next line.
        const std::string word = list.substr(start, comma - start);
        const int position = parsePosition(word, count);
        if (position < 1) return fail("pack: no track at position " + word);
        // Positions are turned into the folder's track numbers; a repeated position adds the same
        // track twice.
        mobs.push_back(folder->numberAt(position - 1));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::string error;
    if (!PackTracks(context.storeRoot, *folder, mobs, out, &error)) return fail("pack: " + error);
    return kExitOk;
}

}  // namespace

// Reads all arguments first, then picks the mode: --tracks packs stored tracks as they are,
// otherwise every non-option argument is a WAV file to encode.
int runPack(CliContext& context) {
    const auto& args = context.args;
    std::string codecText, modeText, out, trackList;
    std::vector<std::string> titles, inputs;
    bool haveDate = false;
    Date date;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Consumes the argument after the option; false when the option is the last argument.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--tracks") {
            if (!value(trackList)) return usageError("pack: --tracks needs positions (1,3,5)");
        } else if (arg == "--codec") {
            if (!value(codecText)) return usageError("pack: --codec needs a codec");
        } else if (arg == "--mode") {
            if (!value(modeText)) return usageError("pack: --mode needs a mode");
        } else if (arg == "--title") {
            if (!value(text)) return usageError("pack: --title needs a text");
            titles.push_back(text);
        } else if (arg == "--date") {
            if (!value(text) || !parseDate(text, date))
                return usageError("pack: --date needs \"YYYY-MM-DD hh:mm:ss\"");
            haveDate = true;
        } else if (arg == "-o") {
            if (!value(out)) return usageError("pack: -o needs a file");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("pack: unknown option " + arg);
        } else {
            inputs.push_back(arg);
        }
    }
    if (!trackList.empty()) {
        if (out.empty()) return usageError("pack: -o OUT.QKX is missing");
        // --tracks copies stored tracks untouched, so any encoding setting alongside it is refused
        // rather than ignored.
        if (!inputs.empty() || !codecText.empty() || !modeText.empty() || !titles.empty() ||
            haveDate)
            return usageError("pack: --tracks takes the tracks as they are: no WAV files, "
                              "codec, mode, title or date");
        return packTracks(context, trackList, out);
    }
    CodecType codec;
    RecordingMode mode;
    if (!parseCodec(codecText, codec))
        return usageError("pack: --codec must be adpcm2, g726 or trc");
    if (!parseMode(modeText, mode)) return usageError("pack: --mode must be HQ, SP, LP or FQ");
    if (!CodecHasMode(codec, mode))
        return usageError("pack: the codec " + codecText + " has no mode " + modeText);
    if (out.empty()) return usageError("pack: -o OUT.QKX is missing");
    if (inputs.empty()) return usageError("pack: no WAV files given");
    // Fewer titles than files is fine: the remaining files are titled from their file names.
    if (titles.size() > inputs.size()) return usageError("pack: more titles than WAV files");

    PackageWriter writer(codec, mode);
    std::string error;
    if (!writer.begin(&error)) return fail("pack: " + error);
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& in = inputs[i];
        // Read a piece at a time while it is coded: any length packs in bounded memory.
        WavReader wav;
        if (!wav.open(in, &error)) return fail("pack: " + in + ": " + error);
        if (wav.frames() == 0) return fail("pack: " + in + " holds no audio");
        // Copied per file so that, without --date, each track gets its own file's modification
        // time.
        Date d = date;
        if (!haveDate && !modificationDate(in, d))
            return fail("pack: cannot read the date of " + in);
        TrackInfo info;
        // Converts to the card's text, warns under the label "title N" for characters it cannot
        // hold, and cuts to kMaxTitleBytes.
        info.title1 = storeText(i < titles.size() ? titles[i] : baseTitle(in),
                                "title " + std::to_string(i + 1), tkm::kMaxTitleBytes);
        info.titleForm = 1;
        tkm::setDate(info, d);
        if (!writer.addWavTrack(info, wav, &error))
            return fail("pack: " + in + ": " + error);
    }
    // Nothing reaches the output path until every file has been added.
    if (!writer.finish(out, &error)) return fail("pack: " + error);
    return kExitOk;
}

}  // namespace pd::cli
