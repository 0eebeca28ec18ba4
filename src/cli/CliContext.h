#pragma once
#include <string>
#include <vector>

namespace pd::cli {

// What every command gets: the card root it works on (ending in '/'), whether questions are
// answered yes, and its own arguments. Commands return the process exit status:
// 0 success, 1 refused or failed (a one-line reason on standard error), 2 usage error.
struct CliContext {
    std::string storeRoot;
    bool yes = false;
    std::vector<std::string> args;
};

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// One command of the tool.
struct Command {
    const char* name;
    const char* usage;    // e.g. "list [--json]"
    const char* summary;  // one line for --help
    bool writesStore;     // the store's first voice folder is made sure of before it runs
    int (*run)(CliContext& context);
};

// The table of all commands, in --help order.
const std::vector<Command>& commands();

int runList(CliContext& context);
int runCheck(CliContext& context);
int runRepair(CliContext& context);
int runVolume(CliContext& context);
int runPlay(CliContext& context);
int runImport(CliContext& context);
int runDelete(CliContext& context);
int runMove(CliContext& context);
int runSort(CliContext& context);
int runRetitle(CliContext& context);
int runLock(CliContext& context);
int runUnlock(CliContext& context);
int runExport(CliContext& context);
int runPack(CliContext& context);
int runRecord(CliContext& context);
int runSeed(CliContext& context);
int runOverview(CliContext& context);

// Prints "pocketdeck-cli: <text>" on standard error and returns kExitFailed / kExitUsage.
int fail(const std::string& text);
int usageError(const std::string& text);

}  // namespace pd::cli
