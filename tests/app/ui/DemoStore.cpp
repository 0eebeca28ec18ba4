// Not a test: writes a store for the screenshot and start-up scripts when the command-line
// tool cannot make one (run with --gtest_also_run_disabled_tests --gtest_filter=DemoStore.*).
// PD_DEMO_STORE names the card root (ending in '/'); PD_DEMO_TRACKS n writes n records of
// silent-length tracks instead of the playable sample tracks.
#include <gtest/gtest.h>

#include <cstdlib>

#include "panel/ui/PlayerFixture.h"
#include "support/StoreFixture.h"

namespace pd::test {
namespace {

TEST(DemoStore, DISABLED_Write) {
    const char* root = std::getenv("PD_DEMO_STORE");
    ASSERT_NE(root, nullptr);
    const char* count = std::getenv("PD_DEMO_TRACKS");
    if (!count) {
        writeSampleStore(root);
        return;
    }
    std::vector<TrackSpec> tracks;
    for (int i = 0; i < std::atoi(count); ++i)
        tracks.push_back({"Voice message " + std::to_string(i + 1), 1000u * (5 + i % 300),
                          2004, 1 + i % 12, 1 + i % 28, 9 + i % 10, i % 60});
    WriteTracks(root, tracks);
}

}  // namespace
}  // namespace pd::test
