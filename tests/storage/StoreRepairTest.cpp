/*
 * Runs repairCard over a sample store after each of several kinds of damage an interrupted
 * operation can leave, and checks the outcome from several sides. Before the damage, it saves both
 * management files and a snapshot of chosen voice files and their TKM records. After repair the
 * checker must find nothing, the play order must match, and the snapshot must be unchanged. For
 * harmless leftovers both management files must also be byte-identical, a second repair must
 * report no change, and no message may be shown.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "storage/StoreTransaction.h"
#include "storage/StoreChecker.h"
#include "storage/StoreRepair.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// Play order of the sample store: Morning (2), Chain (5 -> 9 -> 3), Hello (1).
std::vector<int> playOrder(const std::string& folderPath) {
    VoiceFolder folder;
    folder.init(1, folderPath, kMaxMob);
    std::vector<int> order;
    // Only positions below trackCount are walked, each yielding one number, so a chain shows as
    // its first number alone: the sample store gives 2, 5, 1, never 9 or 3.
    for (int p = 0; p < folder.trackCount(); ++p) order.push_back(folder.numberAt(p));
    return order;
}

// Byte images keyed by track number: the whole voice file and its 1024-byte TKM record, compared
// as wholes before and after repair.
struct Snapshot {
    std::map<int, std::vector<unsigned char>> files;
    std::map<int, std::array<uint8_t, 1024>> records;
};

Snapshot snapshot(const std::string& folderPath, const std::vector<int>& numbers) {
    Snapshot s;
    VoiceFolder folder;
    folder.init(1, folderPath, kMaxMob);
    for (int n : numbers) {
        s.files[n] = test::readFileBytes(voiceFilePath(folderPath, n));
        // Each snapshot builds and initialises its own folder object, so it reflects the disk at
        // that moment and not an image from an earlier call.
        s.records[n] = folder.tkm().record(n);
    }
    return s;
}

TEST(StoreRepair, TakesAwayWhatAnInterruptedOperationLeftAndKeepsIntactTracks) {
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> damage;
        std::vector<int> order;        // tracks in play order afterwards
        std::vector<int> keptNumbers;  // files and records untouched
        bool managementUnchanged;      // both management files byte for byte as before
    } cases[] = {
        {"nothing wrong", [](const std::string&) {}, {2, 5, 1}, {1, 2, 3, 5, 9}, true},
        {"a copy that never reached the playlist",
         [](const std::string& f) {
             // A voice file for number 42 with no record or playlist entry, as a copy interrupted
             // before it was listed would leave.
             test::writeFileBytes(f + "/MOB042.VM1", {1, 2, 3});
         },
         {2, 5, 1},
         {1, 2, 3, 5, 9},
         true},
        {"a file an undo was putting back",
         [](const std::string& f) { test::writeFileBytes(f + "/.MOB004.VM1.restore", {9}); },
         {2, 5, 1},
         {1, 2, 3, 5, 9},
         true},
        {"the playlist's copy beside it",
         [](const std::string& f) {
             // A leftover beside the playlist; repair must remove it without touching SD_VOICE.PLM
             // itself, since management files are expected unchanged.
             test::writeFileBytes(f + "/SD_VOICE.PLM.new", {9, 9});
         },
         {2, 5, 1},
         {1, 2, 3, 5, 9},
         true},
        {"a chain cut short after its first file",
         [](const std::string& f) {
             VoiceFolder folder;
             folder.init(1, f, kMaxMob);
             // Number 4 gets a voice file and a First record linking to 6, while 6 gets only a
             // voice file. Repair is expected to take both away and keep 1, 2, 3, 5 and 9 as they
             // were.
             test::writeFileBytes(voiceFilePath(f, 4), std::vector<unsigned char>(300, 7));
             TrackInfo info;
             // The record of 5 supplies the rest of the track details; only the first title is
             // changed.
             folder.readInfo(5, info);
             info.title1 = "Cut";
             // The add and the link run while this transaction is in scope, the way a real
             // operation would make them.
             StoreTransaction door(cardRootOf(f), {}, StoreTransaction::Stale::Reload);
             folder.addTrack(4, info, TrackKind::First);
             folder.setLink(4, 6);
             test::writeFileBytes(voiceFilePath(f, 6), std::vector<unsigned char>(100, 7));
         },
         {2, 5, 1},
         {1, 2, 3, 5, 9},
         false},
        {"a listed number without its file",
         [](const std::string& f) { ::unlink(voiceFilePath(f, 1).c_str()); },
         {2, 5},
         {2, 3, 5, 9},
         false},
        {"a one-file track whose playlist entry was lost (a stale copy rewritten)",
         [](const std::string& f) {
             // The playlist is rewritten without the one-file track. Repair is expected to list it
             // again at the end, so the order returns to 2, 5, 1.
             test::writeFileBytes(f + "/SD_VOICE.PLM",
                                  test::fixturePlaylist({0x0002, 0x2005, 0x4009, 0x6003}, 2, 4,
                                                        900, "Folder1", "foruda1"));
         },
         {2, 5, 1},
         {1, 2, 3, 5, 9},
         false},
        {"a whole chain whose playlist entries were lost",
         [](const std::string& f) {
             // Only two entries stay, so the whole chain 5 -> 9 -> 3 goes unlisted; repair appends
             // it after the others, giving 2, 1, 5.
             test::writeFileBytes(f + "/SD_VOICE.PLM",
                                  test::fixturePlaylist({0x0002, 0x0001}, 2, 2, 550, "Folder1",
                                                        "foruda1"));
         },
         {2, 1, 5},
         {1, 2, 3, 5, 9},
         false},
        {"totals that disagree with the records",
         [](const std::string& f) {
             auto plm = test::readFileBytes(f + "/SD_VOICE.PLM");
             // XOR with 0x55 changes byte 47 whatever it held, so the playlist's totals no longer
             // agree with the records.
             plm[47] ^= 0x55;
             test::writeFileBytes(f + "/SD_VOICE.PLM", plm);
         },
         {2, 5, 1},
         {1, 2, 3, 5, 9},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedPorts ports;
        test::TempDir dir;
        std::string folder = test::writeSampleStore(dir.path());
        // The management files are read before any damage, for the cases that must leave them
        // untouched.
        auto plm = test::readFileBytes(folder + "/SD_VOICE.PLM");
        auto tkm = test::readFileBytes(folder + "/SD_VOICE.TKM");
        Snapshot before = snapshot(folder, c.keptNumbers);
        c.damage(folder);
        // Only the undamaged case may look clean to the checker and to repair.
        const bool clean = std::string(c.name) == "nothing wrong";
        EXPECT_EQ(checkCard(dir.path()).empty(), clean) << "the checker sees the damage";

        auto changes = repairCard(dir.path());
        EXPECT_EQ(changes.empty(), clean);
        auto faults = checkCard(dir.path());
        // front() is only reached when the expectation fails, that is when faults is non-empty.
        EXPECT_TRUE(faults.empty()) << faults.front();
        EXPECT_EQ(playOrder(folder), c.order);
        Snapshot after = snapshot(folder, c.keptNumbers);
        // Repair must not change the voice files or records of the tracks that stay.
        EXPECT_EQ(after.files, before.files);
        EXPECT_EQ(after.records, before.records);
        if (c.managementUnchanged) {
            EXPECT_EQ(test::readFileBytes(folder + "/SD_VOICE.PLM"), plm);
            EXPECT_EQ(test::readFileBytes(folder + "/SD_VOICE.TKM"), tkm);
        }
        // Whatever repair changed on its first run must leave nothing for a second run to change.
        EXPECT_TRUE(repairCard(dir.path()).empty()) << "a second repair finds nothing";
        // Repair must do its work without showing any message.
        EXPECT_TRUE(ports.messages.shown.empty());
    }
}

}  // namespace
}  // namespace pd
