/*
 * Checks the card checker against a sample store written into a temporary folder. An untouched
 * store must yield no faults, and each damage case breaks one file before checkCard runs, then
 * expects a fault line containing a given phrase. The last test also calls repairCard to show that
 * a voice file cut short keeps its bytes and is still reported. Every test builds its own store,
 * so no case sees another's damage.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "storage/StoreChecker.h"
#include "storage/StoreRepair.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// Matches substrings, not whole lines, so the expected phrase can sit inside a longer fault line;
// an empty fault list gives false.
bool mentions(const std::vector<std::string>& faults, const std::string& what) {
    for (const auto& f : faults)
        if (f.find(what) != std::string::npos) return true;
    return false;
}

TEST(StoreChecker, SampleStoreIsConsistent) {
    test::TempDir dir;
    test::writeSampleStore(dir.path());
    auto faults = checkCard(dir.path());
    // The streamed message is only evaluated when the expectation fails, that is when faults is
    // non-empty, so faults[0] exists whenever it is read.
    EXPECT_TRUE(faults.empty()) << faults[0];
}

// Each case gets a fresh sample store, applies one kind of damage and expects some fault line to
// contain the phrase; on failure only the first fault is printed.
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
             // Byte 33 of the playlist is overwritten, so the checker reports a track count of 7
             // that no longer matches the store.
             auto plm = test::readFileBytes(f + "/SD_VOICE.PLM");
             plm[33] = 7;
             test::writeFileBytes(f + "/SD_VOICE.PLM", plm);
         },
         "track count says 7"},
        {"kind differs",
         [](const std::string& f) {
             // Records are 1024 bytes, record n starting at (n - 1) * 1024; the 16-bit flags sit
             // at offset 4, so offset 5 is their low byte, which holds the kind.
             auto tkm = test::readFileBytes(f + "/SD_VOICE.TKM");
             tkm[(2 - 1) * 1024 + 5] = 1;  // MOB002 claims to start a chain
             test::writeFileBytes(f + "/SD_VOICE.TKM", tkm);
         },
         "number 2 has kind 0 in the playlist but 1"},
        {"broken chain",
         [](const std::string& f) {
             // Offset 7 is the low byte of the 16-bit link at offset 6, so record 5 now names 3 as
             // its next file.
             auto tkm = test::readFileBytes(f + "/SD_VOICE.TKM");
             tkm[(5 - 1) * 1024 + 7] = 3;  // 5 links to 3, skipping 9
             test::writeFileBytes(f + "/SD_VOICE.TKM", tkm);
         },
         "number 5 links to 3"},
        {"duplicate number",
         [](const std::string& f) {
             // Playlist entries are 16-bit numbers, two bytes each, starting at offset 512; the +
             // 1 reaches the low byte of the entry in slot 4.
             auto plm = test::readFileBytes(f + "/SD_VOICE.PLM");
             plm[512 + 2 * 4 + 1] = 2;  // slot 4 (MOB001) now lists 2 again
             test::writeFileBytes(f + "/SD_VOICE.PLM", plm);
         },
         "number 2 is listed twice"},
        {"codec of the record and of the file's header differ",
         [](const std::string& f) {
             // The codec name lives at header offsets 26 to 33. Zeroing all eight bytes before
             // writing "TRC" leaves a terminated name that differs from the ADPCM2 in the track's
             // record.
             auto bytes = test::readFileBytes(f + "/MOB001.VM1");
             std::fill(bytes.begin() + 26, bytes.begin() + 34, 0);
             std::copy_n("TRC", 3, bytes.begin() + 26);
             test::writeFileBytes(f + "/MOB001.VM1", bytes);
         },
         "MOB001.VM1 holds TRC audio, but its record says ADPCM2"},
        {"a link in a one-file record",
         [](const std::string& f) {
             // Record 2 is a one-file track, so giving it a link of 1 without changing its kind is
             // a link out of a track's end.
             auto tkm = test::readFileBytes(f + "/SD_VOICE.TKM");
             tkm[(2 - 1) * 1024 + 7] = 1;
             test::writeFileBytes(f + "/SD_VOICE.TKM", tkm);
         },
         "number 2 ends its track but links to 1"},
        {"a chain mixing codecs",
         [](const std::string& f) {
             // Bytes 17 and 19 get the values an ADPCM2 SP record is created with, so the middle
             // file of the G.726 chain 5 -> 9 -> 3 disagrees with its neighbours.
             auto tkm = test::readFileBytes(f + "/SD_VOICE.TKM");
             tkm[(9 - 1) * 1024 + 17] = 15;  // the middle file claims ADPCM2
             tkm[(9 - 1) * 1024 + 19] = 0x04;
             test::writeFileBytes(f + "/SD_VOICE.TKM", tkm);
         },
         "number 9 is ADPCM2 in a track of G.726 (a chain mixing codecs)"},
        {"a voice file that is a symbolic link",
         [](const std::string& f) {
             ::rename((f + "/MOB002.VM1").c_str(), (f + "/../../outside.vm1").c_str());
             // The real file moves two levels above the store and a symbolic link takes its name,
             // so the checker must judge the entry itself, not what it points to.
             EXPECT_EQ(::symlink((f + "/../../outside.vm1").c_str(), (f + "/MOB002.VM1").c_str()), 0);
         },
         "MOB002.VM1 is a symbolic link, not a voice file"},
        {"a pipe at a voice file's name",
         [](const std::string& f) { EXPECT_EQ(::mkfifo((f + "/MOB042.VM1").c_str(), 0600), 0); },
         "MOB042.VM1 is not a regular file"},
        {"a folder at a voice file's name",
         [](const std::string& f) { EXPECT_EQ(::mkdir((f + "/MOB042.VM1").c_str(), 0700), 0); },
         "MOB042.VM1 is a folder, not a voice file"},
        {"a voice file with a second name",
         [](const std::string& f) {
             // A second name outside the store raises the file's link count to 2. The checker
             // reports this even though the file's bytes are unchanged.
             EXPECT_EQ(::link((f + "/MOB001.VM1").c_str(), (f + "/../../other.bin").c_str()), 0);
         },
         "MOB001.VM1 has 2 names (a hard link)"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        std::string folder = test::writeSampleStore(dir.path());
        c.damage(folder);
        // checkCard takes the card root, while the damage works on the store folder that
        // writeSampleStore returns.
        auto faults = checkCard(dir.path());
        EXPECT_TRUE(mentions(faults, c.expected)) << c.name << ": " << (faults.empty() ? "" : faults[0]);
    }
}

// A damaged playlist of 999 bad slots reads as a few lines, each naming its run of slots.
TEST(StoreChecker, RunsOfBadSlotsAreOneLine) {
    test::TempDir dir;
    std::string folder = test::writeSampleStore(dir.path());
    auto plm = test::readFileBytes(folder + "/SD_VOICE.PLM");
    // Zeroing 2 * 999 bytes from offset 512 empties all 999 playlist slots. The checker is
    // expected to merge neighbouring slots with the same fault into one line naming the range.
    std::fill(plm.begin() + 512, plm.begin() + 512 + 2 * 999, 0);
    test::writeFileBytes(folder + "/SD_VOICE.PLM", plm);
    auto faults = checkCard(dir.path());
    EXPECT_TRUE(mentions(faults, "playlist slots 0\u2013998 hold the invalid number 0"))
        << (faults.empty() ? "" : faults[0]);
    // Fewer than 12 lines in all shows the 999 slots were not reported one by one.
    EXPECT_LT(faults.size(), 12u);
}

// A voice file shorter than its record says is reported, and repair neither deletes it nor
// makes the store look consistent: the audio that is there stays, the fault stays visible.
TEST(StoreChecker, ATruncatedVoiceFileStaysReportedAfterRepair) {
    // ports gathers the messages shown while the check and the repair run.
    test::ScopedPorts ports;
    test::TempDir dir;
    std::string folder = test::writeSampleStore(dir.path());
    auto bytes = test::readFileBytes(folder + "/MOB001.VM1");
    // Dropping the last 300 bytes leaves the file shorter than the length its record gives.
    bytes.resize(bytes.size() - 300);
    test::writeFileBytes(folder + "/MOB001.VM1", bytes);
    EXPECT_TRUE(mentions(checkCard(dir.path()), "MOB001.VM1 is cut short"));
    repairCard(dir.path());
    // The shortened bytes must come through repair unchanged: the file is neither deleted nor
    // padded.
    EXPECT_EQ(test::readFileBytes(folder + "/MOB001.VM1"), bytes);
    EXPECT_TRUE(mentions(checkCard(dir.path()), "MOB001.VM1 is cut short"));
}

}  // namespace
}  // namespace pd
