/*
 * Runs the built tool's check and repair commands on a sample store in a temporary folder and
 * tests only their exit codes. Repair exits 0 on a consistent store, and also after it clears a
 * stray voice file and a leftover playlist file that made check exit 1. It exits 1 when damage it
 * cannot fix remains, and 2 when given an extra argument.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

int runTool(const std::string& store, const std::string& command) {
    std::string line = std::string(PD_BUILD_DIR) + "/pocketdeck-cli --store '" + store + "' " +
                       command + " >/dev/null 2>&1";
    int status = std::system(line.c_str());
    // A shell that could not run, or a tool ended by a signal, gives -1, which matches none of the
    // expected codes 0, 1 or 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CliRepair, FixesLeftoversAndExitsZeroOnceTheStoreIsConsistent) {
    test::TempDir dir;
    std::string folder = test::writeSampleStore(dir.path());
    EXPECT_EQ(runTool(dir.path(), "repair"), 0) << "a consistent store";
    test::writeFileBytes(folder + "/MOB042.VM1", {1, 2, 3});
    test::writeFileBytes(folder + "/SD_VOICE.PLM.new", {1});
    EXPECT_EQ(runTool(dir.path(), "check"), 1);
    EXPECT_EQ(runTool(dir.path(), "repair"), 0);
    EXPECT_EQ(runTool(dir.path(), "check"), 0);
    EXPECT_EQ(runTool(dir.path(), "repair extra"), 2);

    // Damage repair does not fix (a missing track file) makes it fail.
    ::unlink((folder + "/SD_VOICE.TKM").c_str());
    EXPECT_EQ(runTool(dir.path(), "repair"), 1);
}

}  // namespace
}  // namespace pd
