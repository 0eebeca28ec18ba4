/*
 * Implements record: after parsing options and checking the codec and mode, it records from a
 * sound capture device with a TrackRecorder into one of two targets. With -o it builds a package
 * through a PackageWriter and spools into a private working folder removed on exit; otherwise it
 * spools onto the store beside its first voice folder and commits the result with CommitRecording.
 * The recorder is used in a fixed order: start, waitForEnd (which calls stop), end for the reason,
 * finish, captured, then storing. A spool left by a failed commit is what the repair command picks
 * up.
 */
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/ErrorReport.h"
#include "base/Ports.h"
#include "cli/CliContext.h"
#include "cli/TrackArgs.h"
#include "operations/PackageWriter.h"
#include "operations/RecordingRecovery.h"
#include "operations/RecordingSpool.h"
#include "operations/TrackRecorder.h"
#include "platform/sound/SoundBackend.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/Volume.h"
#include "platform/sound/SoundCapture.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace pd::cli {
namespace {

// This file's own flag, separate from the play command's one of the same name.
std::atomic<bool> interrupted{false};
void onInterrupt(int) { interrupted = true; }

// Defaults when an option is not given; seconds stays 0 without --seconds.
struct RecordOptions {
    double seconds = 0;
    std::string codec = "g726", mode = "SP", title, out, device = "default";
};

// Runs the recorder until the length, Ctrl+C or a limit; shows the time and level on a
// terminal.
void waitForEnd(TrackRecorder& recorder) {
    // SIGHUP is caught as well, so closing the terminal stops the recording through stop instead
    // of killing the process; the handlers are reset to default at the end.
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    const bool terminal = ::isatty(STDERR_FILENO);
    while (recorder.running() && !interrupted) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (terminal) {
            const uint32_t ms = recorder.elapsedMs();
            // Level scales to 0..20 bars: 8192 gives 5; %-20s pads the bar to a fixed width.
            const int bars = recorder.level() * 20 / 32768;
            // Example: 65432 ms prints as "  1:05.4", minutes, seconds, then tenths.
            std::fprintf(stderr, "\r%3u:%02u.%u  [%-20s]", ms / 60000, ms / 1000 % 60,
                         ms / 100 % 10, std::string(static_cast<size_t>(bars), '#').c_str());
        }
    }
    if (terminal) std::fprintf(stderr, "\n");
    // Called whichever way the loop ended: the recorder ending itself, or a signal.
    recorder.stop();
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
}

}  // namespace

// record [--seconds N] [--codec C --mode M] [--title T] [-o OUT.QKX] [--device NAME]
int runRecord(CliContext& context) {
    RecordOptions o;
    const auto& args = context.args;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        std::string text;
        bool ok = true;
        if (arg == "--seconds") {
            char* end = nullptr;
            ok = value(text);
            // end is only set when a value was read; the && below skips reading it otherwise.
            o.seconds = ok ? std::strtod(text.c_str(), &end) : 0;
            // "90" and "1.5" pass; "0", "-5", "86401" and "10s" are refused.
            ok = ok && *end == '\0' && o.seconds > 0 && o.seconds <= 24 * 3600;
        } else if (arg == "--codec") {
            ok = value(o.codec);
        } else if (arg == "--mode") {
            ok = value(o.mode);
        } else if (arg == "--title") {
            ok = value(o.title);
        } else if (arg == "-o") {
            ok = value(o.out);
        } else if (arg == "--device") {
            ok = value(o.device);
        } else {
            // record takes no plain arguments, so any other word is an error.
            return usageError("record: unknown argument " + arg);
        }
        if (!ok) return usageError("record: " + arg + " needs a value (--seconds: 0 < N <= 86400)");
    }
    CodecType codec;
    RecordingMode mode;
    if (!parseCodec(o.codec, codec)) return usageError("record: --codec must be adpcm2, g726 or trc");
    if (!parseMode(o.mode, mode)) return usageError("record: --mode must be HQ, SP, LP or FQ");
    if (!CodecHasMode(codec, mode))
        return usageError("record: the codec " + o.codec + " has no mode " + o.mode);

    const RecordingDate date = RecordingDateNow();
    // Without --title the title is made from the recording date.
    const TrackInfo info = RecordingInfo(o.title.empty() ? RecordingTitle(date) : o.title, date);

    // Into a package (made in the private working folder: the store is neither locked nor
    // touched, so a read-only store is no obstacle), or at the end of the store's first voice
    // folder through a spool on the card, so that a kill keeps what was recorded.
    PackageWriter writer(codec, mode);
    VoiceCard* card = nullptr;
    VoiceFolder* folder = nullptr;
    std::string root = context.storeRoot;
    std::string error;
    std::unique_ptr<RecordingSpool> spool;
    std::string spoolFolder;
    // Its destructor deletes the working folder on every return once the path is set, success
    // included.
    struct RemoveFolder {
        std::string path;
        ~RemoveFolder() {
            if (!path.empty()) removeTree(path);
        }
    } packageSpool;
    if (!o.out.empty()) {
        if (!writer.begin(&error)) return fail("record: " + error);
        // The package's own folder and tree root stand in for the store's, so budget and recording
        // below target the package.
        folder = writer.folder();
        root = writer.treeRoot();
        std::string pattern = PrivateTempRoot() + "record-XXXXXX";
        // mkdtemp replaces the trailing XXXXXX in place, so pattern then holds the created
        // folder's path.
        if (!::mkdtemp(pattern.data())) return fail("record: cannot make a working folder");
        spoolFolder = packageSpool.path = pattern;
    } else {
        // As for every command that writes: write protection 10044, a folder this user may
        // not write 10045, refused before anything is recorded.
        const int writeError = DriveWriteError(root);
        // Only these errors refuse the recording; any other value lets it continue.
        if (writeError == EROFS || writeError == ENOTDIR || writeError == EACCES ||
            writeError == EPERM) {
            const bool denied = writeError == EACCES || writeError == EPERM;
            const std::string text = loadString(denied ? 10045 : 10044);
            // Falls back to built-in text when the message string is not available.
            return fail(!text.empty() ? text
                        : denied      ? "Access to the card was denied"
                                      : "the card is write-protected");
        }
        ensureVoiceLayout(root);
        if (!openFirstFolder(context, card, folder)) return kExitFailed;
        // The spool is tied to the folder's number and the codec, mode and info so it can later be
        // committed into that folder.
        spool = RecordingSpool::create(root, folder->number(), codec, mode, info, &error);
        if (!spool) return fail("record: " + error);
        spoolFolder = spool->path();
    }

    RecordingBudget budget = RecordingBudgetFor(*folder, root);
    // The length limit replaces the folder's; 1.5 seconds becomes 1500 ms.
    budget.maxMs = static_cast<uint32_t>(o.seconds * 1000);
    std::unique_ptr<SoundCapture> capture = MakeSoundCapture(o.device);
    TrackRecorder recorder(codec, mode);
    if (!recorder.start(*capture, budget, spoolFolder)) {
        // On a failed start the empty spool is deleted so nothing is left for repair to find.
        if (spool) spool->remove();
        if (int message = RecordingEndMessage(recorder.end())) ReportError(message);
        return fail("record: " + recorder.error());
    }
    waitForEnd(recorder);
    // A limit, a lost device or a failed write ends the recording early; what was recorded
    // is kept.
    if (int message = RecordingEndMessage(recorder.end())) ReportError(message);
    recorder.finish();
    // An early end with nothing captured removes the spool instead of storing an empty track.
    if (!recorder.captured()) {
        if (spool) spool->remove();
        return fail("record: nothing was recorded");
    }

    if (!o.out.empty()) {
        // A track number below 1 means the recording was not stored in the package folder.
        if (recorder.recordInto(*folder, info) < 1)
            return fail("record: the recording cannot be stored");
        if (!writer.finish(o.out, &error)) return fail("record: " + error);
        std::printf("%s\n", o.out.c_str());
        return kExitOk;
    }
    // Returns the new track's number, or below 1 when the commit fails; the spool is then left for
    // repair.
    const int mob = CommitRecording(*folder, root, *spool, info, recorder.durationMs());
    if (mob < 1)
        return fail("record: the recording cannot be stored now; `repair` stores it later");
    TrackInfo stored;
    folder->readInfo(mob, stored);
    // positionOf is 0-based, so 1 is added for the printed play position.
    std::printf("recorded %.1f s as track %d\n", stored.durationMs / 1000.0,
                folder->positionOf(mob) + 1);
    return kExitOk;
}

}  // namespace pd::cli
