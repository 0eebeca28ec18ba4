// The player as a real process under a virtual X server and a private sound server, ended by
// SIGTERM and SIGHUP while it records, and killed while it records and started again
// (tests/gui/player/signal-close.py does the driving).
#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace pd {
namespace {

TEST(PlayerSignals, TerminationWhileRecordingKeepsTheRecordingSavesSettingsAndRestoresMute) {
    const std::string source = PD_SOURCE_DIR;
    const auto run = test::runCommand(
        source + "/scripts/with-pulse-for-record python3 " + source +
        "/tests/gui/player/signal-close.py " + test::shellQuoted(PD_BUILD_DIR) + " " +
        test::shellQuoted(source) + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("SIGTERM: recording of"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("SIGHUP: recording of"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("SIGKILL: recording of"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace pd
