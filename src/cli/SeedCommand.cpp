#include <cstdio>

#include "cli/CliContext.h"
#include "cli/CliPorts.h"
#include "operations/MailImporter.h"
#include "operations/WelcomeStore.h"

namespace pd::cli {

// seed [PACKAGE]: the first-start seeding of the player, for scripts and `make run`. Imports
// the welcome package (default: the one beside the tool) when the store was never seeded and
// its first voice folder is empty. Nothing to do counts as success.
int runSeed(CliContext& context) {
    if (context.args.size() > 1) return usageError("seed takes at most one package");
    std::string package = context.args.empty() ? WelcomePackagePath() : context.args[0];
    CliProgressPort progress;
    switch (SeedWelcomeStore(context.storeRoot, package, &progress)) {
        case SeedResult::Seeded:
            std::printf("seeded with %s: %d track%s imported\n", package.c_str(),
                        MailImporter::instance().lastImportCount(),
                        MailImporter::instance().lastImportCount() == 1 ? "" : "s");
            return kExitOk;
        case SeedResult::AlreadySeeded:
            std::printf("the store was seeded before: nothing done\n");
            return kExitOk;
        case SeedResult::StoreHasTracks:
            std::printf("the store already holds tracks: nothing imported\n");
            return kExitOk;
        case SeedResult::NoPackage:
            return fail("no such package: " + package);
        case SeedResult::Failed:
            break;
    }
    return fail(package + ": seeding the store did not complete");
}

}  // namespace pd::cli
