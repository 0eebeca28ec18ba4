// pocketdeck-cli: the store's operations without a window.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "base/Language.h"
#include "base/Ports.h"
#include "cli/CliContext.h"
#include "cli/CliPorts.h"
#include "platform/Paths.h"
#include "platform/ResourceModule.h"
#include "platform/TempFolders.h"
#include "platform/Volume.h"
#include "storage/StoreLock.h"
#include "storage/VoiceCard.h"

namespace pd::cli {

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"list", "list [--json] [--match TEXT]",
         "the tracks of the store's first voice folder in play order; with --match only those "
         "whose titles or date hold every word of TEXT (case and width ignored)",
         false, runList},
        {"overview", "overview POSITION -o OUT.png [--width N] [--height N]",
         "draw a track's overview (its wave and the pauses skip-silence shortens) into a PNG "
         "picture, 922 x 60 pixels unless given",
         false, runOverview},
        {"check", "check", "report every inconsistency of the store (exit 1 when there is one)",
         false, runCheck},
        {"play",
         "play POSITION... [--device ALSA-NAME] [--speed 0.5-3.0] [--skip-silence] "
         "[--clear-voice] [--from M:SS]",
         "play tracks one after another through the sound card (Ctrl+C stops): faster or "
         "slower with the pitch kept, long pauses shortened, a quiet noisy voice levelled and "
         "cleaned, the first track from a time",
         false, runPlay},
        {"repair", "repair",
         "take away what an interrupted operation left, keeping every intact track (exit 0 "
         "when the store is consistent afterwards)",
         false, runRepair},
        {"volume", "volume [LEVEL|up|down|mute|unmute]",
         "read or set the system master volume (level 0..11) and mute", false, runVolume},
        {"import", "import PACKAGE...", "import voice packages (.QKX) into the first voice folder",
         true, runImport},
        {"delete", "delete POSITION... [--yes]", "delete tracks (asks; --yes confirms)", true,
         runDelete},
        {"move", "move POSITION... --to POSITION", "move tracks together before a position",
         true, runMove},
        {"sort", "sort title|length|date|size [--descending]", "sort the play order by a column",
         true, runSort},
        {"retitle", "retitle POSITION TEXT [--second]", "change a track's first (or second) title",
         true, runRetitle},
        {"lock", "lock POSITION", "protect a track", true, runLock},
        {"unlock", "unlock POSITION", "remove a track's protection", true, runUnlock},
        {"export", "export POSITION... OUT | export --all DIR [--format wav|flac|opus|mp3]",
         "decode tracks into audio files (WAV, FLAC, Ogg Opus, MP3; the format from OUT's "
         "extension or --format; OUT a folder for several tracks)",
         false, runExport},
        {"pack",
         "pack --codec adpcm2|g726|trc --mode HQ|SP|LP|FQ [--title TEXT]... "
         "[--date \"YYYY-MM-DD hh:mm:ss\"] -o OUT.QKX IN.wav...",
         "make a voice package with one track per WAV file", false, runPack},
        {"pack", "pack --tracks POSITION,... -o OUT.QKX",
         "make a voice package of the store's tracks at those positions, as they are", false,
         runPack},
        {"record",
         "record [--seconds N] [--codec adpcm2|g726|trc --mode HQ|SP|LP|FQ] [--title TEXT] "
         "[-o OUT.QKX] [--device ALSA-NAME]",
         "record a message from the microphone (default g726 SP) as a new last track, or into "
         "a package with -o (Ctrl+C stops and keeps what was recorded)",
         false, runRecord},  // locks the store only to add the track, never with -o
        {"seed", "seed [PACKAGE]",
         "on a store never seeded and empty, import the welcome package (first start)", true,
         runSeed},
    };
    return table;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "pocketdeck-cli: %s\n", text.c_str());
    return kExitFailed;
}

int usageError(const std::string& text) {
    std::fprintf(stderr, "pocketdeck-cli: %s (see --help)\n", text.c_str());
    return kExitUsage;
}

namespace {

// Commands that write into the store (repair as well, which keeps its own first-folder rule).
bool changesStore(const Command& command) {
    return command.writesStore || std::strcmp(command.name, "repair") == 0;
}

void printHelp() {
    std::printf(
        "Usage: pocketdeck-cli [--store DIR] [--yes] COMMAND [ARGS]\n\n"
        "Works on a Tavelle Pocketdeck voice store without a window.\n\n"
        "Options:\n"
        "  --store DIR  the card root to use (the folder that holds SD_VOICE);\n"
        "               default: the player's local store\n"
        "  --yes        answer yes to every question (otherwise questions are refused)\n"
        "  --help       show this text\n\n"
        "Commands:\n");
    for (const auto& c : commands()) std::printf("  %-28s %s\n", c.usage, c.summary);
    std::printf("\nExit status: 0 success, 1 refused or failed, 2 usage error.\n");
}

}  // namespace

int main(int argc, char** argv) {
    CliContext context;
    std::string store;
    bool storeGiven = false;
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            printHelp();
            return kExitOk;
        } else if (arg == "--version") {
            std::printf("pocketdeck-cli %s\n", PD_VERSION);
            return kExitOk;
        } else if (arg == "--store") {
            if (++i >= argc) return usageError("--store needs a folder");
            store = argv[i];
            storeGiven = true;
        } else if (arg.rfind("--store=", 0) == 0) {
            store = arg.substr(8);
            storeGiven = true;
        } else if (arg == "--yes" || arg == "-y") {
            context.yes = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else {
            break;
        }
    }
    // An empty folder name is a mistake (an unset variable in a script), never the default
    // store: the command would change the player's own tracks.
    if (storeGiven && store.empty()) return usageError("--store needs a folder, not an empty name");
    if (i >= argc) return usageError("no command given");
    std::string name = argv[i++];
    const Command* command = nullptr;
    for (const auto& c : commands())
        if (name == c.name) command = &c;
    if (!command) return usageError("unknown command " + name);
    for (; i < argc; ++i) context.args.emplace_back(argv[i]);
    // Every command answers --help / -h with its own usage and touches nothing.
    for (const auto& arg : context.args) {
        if (arg == "--help" || arg == "-h") {
            std::printf("Usage: pocketdeck-cli [--store DIR] [--yes] %s\n\n%s\n", command->usage,
                        command->summary);
            return kExitOk;
        }
    }

    if (store.empty()) {
        context.storeRoot = LocalStoreRoot();
    } else {
        context.storeRoot = store;
        EnsureTrailingSeparator(context.storeRoot);
        if (!IsDirectory(context.storeRoot)) return fail("no such folder: " + store);
    }

    // Texts and the language come from the resource module beside the tool, as in the player;
    // without one, messages are empty but the tool still works.
    std::unique_ptr<ResourceModule> module = LoadResourceModule();
    if (module) {
        setStringTable(module.get());
        setLanguageCode(languageCodeFromText(module->text(10027)));
    }
    CliMessagePort messagesPort(context.yes);
    setMessagePort(&messagesPort);
    // A write-protected store is refused before anything is tried, as the player greys out
    // its write commands: no command may report success when nothing could be stored.
    const int writeError = changesStore(*command) ? DriveWriteError(context.storeRoot) : 0;
    if (writeError == EROFS || writeError == ENOTDIR || writeError == EACCES ||
        writeError == EPERM) {
        // A locked card or read-only mount is write protection (10044); a folder this user may
        // not write is access denied (10045).
        const bool denied = writeError == EACCES || writeError == EPERM;
        std::string text = loadString(denied ? 10045 : 10044);
        int status = fail(!text.empty()        ? text
                          : denied             ? "Access to the card was denied"
                                               : "the card is write-protected");
        setMessagePort(nullptr);
        setStringTable(nullptr);
        return status;
    }
    // A command that writes holds the store's lock from start to end, so a second writer
    // (another run, the player) waits or is refused and never works from a stale copy.
    std::optional<StoreLock> lock;
    if (command->writesStore || command->run == runRepair) {
        lock.emplace(context.storeRoot);
        if (!lock->held()) {
            setMessagePort(nullptr);
            setStringTable(nullptr);
            return fail("the store is being changed by another program; nothing was done");
        }
    }
    // The working folders hold copies of deleted tracks: what a crashed run left goes now, and
    // what this run made goes when it ends.
    BeginWorkFolders();
    if (command->writesStore) ensureVoiceLayout(context.storeRoot);
    int status = command->run(context);
    lock.reset();
    EndWorkFolders();
    setMessagePort(nullptr);
    setStringTable(nullptr);
    return status;
}

}  // namespace pd::cli

int main(int argc, char** argv) { return pd::cli::main(argc, argv); }
