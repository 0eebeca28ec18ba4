// Not a test: writes a store for the screenshot and start-up scripts when the command-line
// tool cannot make one (run with --gtest_also_run_disabled_tests --gtest_filter=DemoStore.*).
// PD_DEMO_STORE names the card root (ending in '/'); PD_DEMO_TRACKS n writes n records of
// silent-length tracks instead of the playable sample tracks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "gui/player/PlayerFixture.h"
#include "support/StoreFixture.h"

namespace pd::test {
namespace {

TEST(DemoStore, DISABLED_Write) {
    const char* root = std::getenv("PD_DEMO_STORE");
    ASSERT_NE(root, nullptr);
    const char* count = std::getenv("PD_DEMO_TRACKS");
    if (!count) {
        // Four one-file G.726 SP tracks of 100 ms frames, long enough to watch them play.
        struct Demo {
            int frames;
            const char* title;
            int day, hour, minute;
        } demos[] = {{450, "Morning call from the office", 9, 8, 15},
                     {1200, "Dentist appointment", 11, 14, 2},
                     {300, "Pick up the parcel", 12, 17, 45},
                     {900, "Birthday wishes from Grandma", 14, 19, 30}};
        std::string folder = std::string(root) + "SD_VOICE/SD_VC001";
        ::mkdir((std::string(root) + "SD_VOICE").c_str(), 0755);
        ::mkdir(folder.c_str(), 0755);
        std::vector<unsigned char> tkm(4 * 1024, 0);
        std::vector<unsigned short> order;
        unsigned total = 0;
        for (int i = 0; i < 4; ++i) {
            FixtureRecord r;
            r.number = i + 1;
            r.g726 = true;
            r.durationMs = demos[i].frames * 100u;
            r.dataBytes = demos[i].frames * 404u;
            r.title1 = r.title2 = demos[i].title;
            r.year = 2026, r.month = 12, r.day = demos[i].day, r.hour = demos[i].hour;
            r.minute = demos[i].minute;
            auto bytes = fixtureRecord(r);
            std::copy(bytes.begin(), bytes.end(), tkm.begin() + i * 1024);
            order.push_back(static_cast<unsigned short>(i + 1));
            total += r.durationMs;
            char name[16];
            std::snprintf(name, sizeof name, "/MOB%03d.VM1", i + 1);
            writeFileBytes(folder + name, fixtureG726File(demos[i].frames, false));
        }
        writeFileBytes(folder + "/SD_VOICE.TKM", tkm);
        writeFileBytes(folder + "/SD_VOICE.PLM",
                       fixturePlaylist(order, 4, 4, total, "Messages", "Messages"));
        return;
    }
    std::vector<TrackSpec> tracks;
    for (int i = 0; i < std::atoi(count); ++i)
        tracks.push_back({"Voice message " + std::to_string(i + 1), 1000u * (5 + i % 300),
                          2004, 1 + i % 12, 1 + i % 28, 9 + i % 10, i % 60});
    WriteTracks(root, tracks, false);
}

}  // namespace
}  // namespace pd::test
