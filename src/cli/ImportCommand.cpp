#include <cstdio>

#include "cli/CliContext.h"
#include "cli/CliPorts.h"
#include "cli/TerminalText.h"
#include "cli/TrackArgs.h"
#include "operations/MailImporter.h"
#include "storage/VoiceCard.h"

namespace pd::cli {

// import PACKAGE...: each package in turn into the store's first voice folder. A name that is
// not a .QKX package is skipped (exit status 1 at the end); a package that fails stops the
// command, keeping what arrived.
int runImport(CliContext& context) {
    if (context.args.empty()) return usageError("import needs at least one package");
    VoiceCard* card = nullptr;
    VoiceFolder* folder = nullptr;
    if (!openFirstFolder(context, card, folder)) return kExitFailed;

    MailImporter& importer = MailImporter::instance();
    bool skipped = false;
    for (const auto& path : context.args) {
        if (!MailImporter::isPackageName(path)) {
            std::fprintf(stderr, "pocketdeck-cli: %s: not a voice package (.QKX), skipped\n",
                         printable(path).c_str());
            skipped = true;
            continue;
        }
        CliProgressPort progress;
        int ok = importer.importPackage(path, *card, *folder, &progress);
        std::printf("%s: %d track%s imported\n", printable(path).c_str(), importer.lastImportCount(),
                    importer.lastImportCount() == 1 ? "" : "s");
        if (!ok) return fail(printable(path) + ": the import did not complete");
    }
    return skipped ? kExitFailed : kExitOk;
}

}  // namespace pd::cli
