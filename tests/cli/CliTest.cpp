/*
 * Runs the built pocketdeck-cli as a shell command and checks its results. It covers exit statuses
 * for usage errors, the JSON listing of the sample store, the check command's damage report and
 * the listing of an empty folder. Stores are made in a fresh TempDir by writeSampleStore, or left
 * empty.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

using CliResult = test::CommandResult;

// Runs the command-line tool with arguments (shell words) and captures standard output.
CliResult cli(const std::string& args) {
    // Standard error is discarded, so out holds only standard output. Arguments are pasted into a
    // shell line, which is why callers wrap paths in single quotes.
    return test::runCommand(std::string(PD_BUILD_DIR) + "/pocketdeck-cli " + args + " 2>/dev/null");
}

// Status 2 marks a usage error, including a volume level out of range, not a number, or followed
// by a second argument. A well-formed command on a folder that does not exist gets 1.
TEST(Cli, ExitStatusOfUsageErrors) {
    struct Case {
        const char* args;
        int status;
    } cases[] = {
        {"--help", 0}, {"", 2}, {"frobnicate", 2}, {"--store", 2}, {"--bogus list", 2},
        {"--store /no/such/folder list", 1}, {"volume 12", 2}, {"volume loud", 2}, {"volume 1 2", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(cli(c.args).status, c.status) << c.args;
}

// Play order is checked by where each record number first appears in the output: 2, then 5, then
// 1.
TEST(Cli, ListJsonShowsTheSampleStoreInPlayOrder) {
    test::TempDir dir;
    test::writeSampleStore(dir.path());
    CliResult run = cli("--store '" + dir.path() + "' list --json");
    ASSERT_EQ(run.status, 0);
    const std::string& out = run.out;
    size_t first = out.find("\"number\": 2");
    size_t second = out.find("\"number\": 5");
    // The comma keeps this from matching a longer number that begins with 1.
    size_t third = out.find("\"number\": 1,");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(out.find("\"position\": 2, \"number\": 5, \"parts\": 3, \"codec\": \"G.726\", "
                       "\"mode\": \"LP\", \"durationMs\": 600"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\"codec\": \"ADPCM2\", \"mode\": \"SP\""), std::string::npos);
    EXPECT_NE(out.find("\"title1\": \"Morning\", \"title2\": \"mo-ningu\""), std::string::npos);
    EXPECT_NE(out.find("\"date\": \"2024-03-09 07:05:01\""), std::string::npos);
    EXPECT_NE(out.find("\"date\": null"), std::string::npos) << "a track without a date";
    EXPECT_NE(out.find("\"fileBytes\": 1224"), std::string::npos) << "three files of 408 bytes";
}

TEST(Cli, CheckReportsDamageAndExitsOne) {
    test::TempDir dir;
    std::string folder = test::writeSampleStore(dir.path());
    EXPECT_EQ(cli("--store '" + dir.path() + "' check").status, 0);
    ::unlink((folder + "/MOB003.VM1").c_str());
    CliResult run = cli("--store '" + dir.path() + "' check");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("SD_VC001: MOB003.VM1 is missing"), std::string::npos) << run.out;
}

// An empty folder is no error: the listing is an empty JSON array and the status is 0.
TEST(Cli, ListOnAnEmptyFolderIsAnEmptyArray) {
    test::TempDir dir;
    CliResult run = cli("--store '" + dir.path() + "' list --json");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "[]\n");
}

}  // namespace
}  // namespace pd
