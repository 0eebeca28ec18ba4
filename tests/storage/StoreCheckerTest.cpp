#include <gtest/gtest.h>

#include "storage/StoreChecker.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

bool mentions(const std::vector<std::string>& faults, const std::string& what) {
    for (const auto& f : faults)
        if (f.find(what) != std::string::npos) return true;
    return false;
}

TEST(StoreChecker, SampleStoreIsConsistent) {
    test::TempDir dir;
    test::writeSampleStore(dir.path());
    auto faults = checkCard(dir.path());
    EXPECT_TRUE(faults.empty()) << faults[0];
}

TEST(StoreChecker, NamesEachKindOfDamage) {
    struct Case {
        const char* name;
        void (*damage)(const std::string& folder);
        const char* expected;
    } cases[] = {
        {"missing voice file", [](const std::string& f) { ::unlink((f + "/MOB009.VM1").c_str()); },
         "MOB009.VM1 is missing"},
        {"stray voice file",
         [](const std::string& f) { test::writeFileBytes(f + "/MOB042.VM1", {1}); },
         "MOB042.VM1 is not in the playlist"},
        {"wrong total",
         [](const std::string& f) {
             auto plm = test::readFileBytes(f + "/SD_VOICE.PLM");
             plm[33] = 7;
             test::writeFileBytes(f + "/SD_VOICE.PLM", plm);
         },
         "track count says 7"},
        {"kind differs",
         [](const std::string& f) {
             auto tkm = test::readFileBytes(f + "/SD_VOICE.TKM");
             tkm[(2 - 1) * 1024 + 5] = 1;  // MOB002 claims to start a chain
             test::writeFileBytes(f + "/SD_VOICE.TKM", tkm);
         },
         "number 2 has kind 0 in the playlist but 1"},
        {"broken chain",
         [](const std::string& f) {
             auto tkm = test::readFileBytes(f + "/SD_VOICE.TKM");
             tkm[(5 - 1) * 1024 + 7] = 3;  // 5 links to 3, skipping 9
             test::writeFileBytes(f + "/SD_VOICE.TKM", tkm);
         },
         "number 5 links to 3"},
        {"duplicate number",
         [](const std::string& f) {
             auto plm = test::readFileBytes(f + "/SD_VOICE.PLM");
             plm[512 + 2 * 4 + 1] = 2;  // slot 4 (MOB001) now lists 2 again
             test::writeFileBytes(f + "/SD_VOICE.PLM", plm);
         },
         "number 2 is listed twice"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        std::string folder = test::writeSampleStore(dir.path());
        c.damage(folder);
        auto faults = checkCard(dir.path());
        EXPECT_TRUE(mentions(faults, c.expected)) << c.name << ": " << (faults.empty() ? "" : faults[0]);
    }
}

}  // namespace
}  // namespace pd
