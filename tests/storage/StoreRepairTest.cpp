#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "storage/StoreTransaction.h"
#include "storage/StoreChecker.h"
#include "platform/Paths.h"
#include "storage/RecoveryFolder.h"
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
    for (int p = 0; p < folder.trackCount(); ++p) order.push_back(folder.numberAt(p));
    return order;
}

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
             test::writeFileBytes(f + "/SD_VOICE.PLM.new", {9, 9});
         },
         {2, 5, 1},
         {1, 2, 3, 5, 9},
         true},
        {"a chain cut short after its first file",
         [](const std::string& f) {
             VoiceFolder folder;
             folder.init(1, f, kMaxMob);
             test::writeFileBytes(voiceFilePath(f, 4), std::vector<unsigned char>(300, 7));
             TrackInfo info;
             folder.readInfo(5, info);
             info.title1 = "Cut";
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
             test::writeFileBytes(f + "/SD_VOICE.PLM",
                                  test::fixturePlaylist({0x0002, 0x2005, 0x4009, 0x6003}, 2, 4,
                                                        900, "Folder1", "foruda1"));
         },
         {2, 5, 1},
         {1, 2, 3, 5, 9},
         false},
        {"a whole chain whose playlist entries were lost",
         [](const std::string& f) {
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
        auto plm = test::readFileBytes(folder + "/SD_VOICE.PLM");
        auto tkm = test::readFileBytes(folder + "/SD_VOICE.TKM");
        Snapshot before = snapshot(folder, c.keptNumbers);
        c.damage(folder);
        const bool clean = std::string(c.name) == "nothing wrong";
        EXPECT_EQ(checkCard(dir.path()).empty(), clean) << "the checker sees the damage";

        auto changes = repairCard(dir.path());
        EXPECT_EQ(changes.empty(), clean);
        auto faults = checkCard(dir.path());
        EXPECT_TRUE(faults.empty()) << faults.front();
        EXPECT_EQ(playOrder(folder), c.order);
        Snapshot after = snapshot(folder, c.keptNumbers);
        EXPECT_EQ(after.files, before.files);
        EXPECT_EQ(after.records, before.records);
        if (c.managementUnchanged) {
            EXPECT_EQ(test::readFileBytes(folder + "/SD_VOICE.PLM"), plm);
            EXPECT_EQ(test::readFileBytes(folder + "/SD_VOICE.TKM"), tkm);
        }
        EXPECT_TRUE(repairCard(dir.path()).empty()) << "a second repair finds nothing";
        EXPECT_TRUE(ports.messages.shown.empty());
    }
}

// Every voice file's bytes below root: in the store and in the recovery folder beside it.
std::multiset<std::vector<unsigned char>> audioBelow(const std::string& root) {
    std::multiset<std::vector<unsigned char>> audio;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.is_symlink()) continue;
        std::string name = e.path().filename().string();
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name.find(".VM1") != std::string::npos) audio.insert(test::readFileBytes(e.path()));
    }
    return audio;
}

void patchTkm(const std::string& folder, size_t offset, unsigned char value) {
    auto tkm = test::readFileBytes(folder + "/SD_VOICE.TKM");
    tkm[offset] = value;
    test::writeFileBytes(folder + "/SD_VOICE.TKM", tkm);
}

// Damaged stores: repair leaves a consistent store, plays every track whose audio is there,
// and no voice file's bytes are lost: what no track can use is kept in the recovery folder.
TEST(StoreRepair, NeverLosesAudio) {
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> damage;
        std::vector<int> order;        // first numbers in play order afterwards
        std::vector<int> parts;        // files of each of these tracks
        const char* said;              // a line the repair prints
        std::vector<std::string> kept;  // names in the recovery folder afterwards
    } cases[] = {
        {"a chain missing its last file",
         [](const std::string& f) { ::unlink((f + "/MOB003.VM1").c_str()); },
         {2, 5, 1}, {1, 2, 1}, "kept the track at number 5 with the 2 of its 3 files", {}},
        {"a chain missing its middle file",
         [](const std::string& f) { ::unlink((f + "/MOB009.VM1").c_str()); },
         {2, 5, 1}, {1, 2, 1}, "kept the track at number 5 with the 2 of its 3 files", {}},
        {"a chain whose link was changed",
         [](const std::string& f) { patchTkm(f, (5 - 1) * 1024 + 7, 3); },
         {2, 5, 1}, {1, 3, 1}, "rebuilt the playlist", {}},
        {"a track file cut to 2048 bytes",
         [](const std::string& f) {
             auto tkm = test::readFileBytes(f + "/SD_VOICE.TKM");
             tkm.resize(2048);
             test::writeFileBytes(f + "/SD_VOICE.TKM", tkm);
         },
         {2, 5, 1}, {1, 3, 1}, "made the lost record of MOB005.VM1 again from the file", {}},
        {"a record whose kind disagrees with the playlist",
         [](const std::string& f) { patchTkm(f, (2 - 1) * 1024 + 5, 1); },
         {2, 5, 1}, {1, 3, 1}, "rebuilt the playlist", {}},
        {"a link left in a one-file record",
         [](const std::string& f) { patchTkm(f, (2 - 1) * 1024 + 7, 1); },
         {2, 5, 1}, {1, 3, 1}, "cleared the link to 1 in the record of number 2", {}},
        {"a voice file no track uses",
         [](const std::string& f) { test::writeFileBytes(f + "/MOB042.VM1", {1, 2, 3}); },
         {2, 5, 1}, {1, 3, 1}, "SD_VOICE.RECOVERED/SD_VC001/MOB042.VM1", {"MOB042.VM1"}},
        {"a chain with a file of another codec in its middle",
         [](const std::string& f) {
             test::FixtureRecord adpcm;
             adpcm.number = 9, adpcm.kind = 2, adpcm.link = 3;
             adpcm.quality = 1, adpcm.durationMs = 250, adpcm.headerBytes = 512, adpcm.dataBytes = 1024;
             adpcm.title1 = "Odd";
             auto tkm = test::readFileBytes(f + "/SD_VOICE.TKM");
             auto record = test::fixtureRecord(adpcm);
             std::copy(record.begin(), record.end(), tkm.begin() + (9 - 1) * 1024);
             test::writeFileBytes(f + "/SD_VOICE.TKM", tkm);
             test::writeFileBytes(f + "/MOB009.VM1", test::fixtureAdpcmFile("ADPCM2", 2, 1));
         },
         {2, 5, 9, 1}, {1, 2, 1, 1}, "made number 9 a track of its own", {}},
        {"a voice file with a second name",
         [](const std::string& f) {
             ASSERT_EQ(::link((f + "/MOB001.VM1").c_str(), (f + "/../../second.name").c_str()), 0);
         },
         {2, 5, 1}, {1, 3, 1}, "gave MOB001.VM1 a copy of its own", {}},
        {"a pipe at a voice file's name",
         [](const std::string& f) { ASSERT_EQ(::mkfifo((f + "/MOB042.VM1").c_str(), 0600), 0); },
         {2, 5, 1}, {1, 3, 1}, "moved MOB042.VM1, which is not a regular file", {"MOB042.VM1"}},
        {"a symbolic link at a listed voice file's name",
         [](const std::string& f) {
             ::unlink((f + "/MOB001.VM1").c_str());
             ASSERT_EQ(::symlink((f + "/SD_VOICE.TKM").c_str(), (f + "/MOB001.VM1").c_str()), 0);
         },
         {2, 5}, {1, 3}, "moved MOB001.VM1, which is not a regular file", {"MOB001.VM1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedPorts ports;
        test::TempDir dir;
        std::string folder = test::writeSampleStore(dir.path());
        c.damage(folder);
        const auto audio = audioBelow(dir.path());
        EXPECT_FALSE(checkCard(dir.path()).empty()) << "the checker sees the damage";

        auto changes = repairCard(dir.path());
        bool said = false;
        for (const auto& line : changes) said = said || line.find(c.said) != std::string::npos;
        EXPECT_TRUE(said) << (changes.empty() ? "no change" : changes.back());
        auto faults = checkCard(dir.path());
        EXPECT_TRUE(faults.empty()) << faults.front();
        EXPECT_EQ(playOrder(folder), c.order);
        VoiceFolder after;
        after.init(1, folder, kMaxMob);
        std::vector<int> parts;
        for (int n : c.order) parts.push_back(after.partCount(n));
        EXPECT_EQ(parts, c.parts);
        EXPECT_EQ(audioBelow(dir.path()), audio) << "every voice file's bytes are still there";
        std::set<std::string> kept;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(recoveryFolderOf(folder), ec))
            kept.insert(e.path().filename().string());
        EXPECT_EQ(kept, std::set<std::string>(c.kept.begin(), c.kept.end()));
        EXPECT_TRUE(repairCard(dir.path()).empty()) << "a second repair finds nothing";
        EXPECT_TRUE(ports.messages.shown.empty());
    }
}

// The chain that lost its last file plays the time its files hold, not the time of three.
TEST(StoreRepair, AShortenedChainTakesTheDurationOfItsFiles) {
    test::ScopedPorts ports;
    test::TempDir dir;
    std::string folder = test::writeSampleStore(dir.path());
    ::unlink((folder + "/MOB003.VM1").c_str());
    repairCard(dir.path());
    VoiceFolder after;
    after.init(1, folder, kMaxMob);
    TrackInfo info;
    after.readInfo(5, info);
    EXPECT_EQ(info.durationMs, 400u);  // 2 files of 2 LP frames
    EXPECT_EQ(info.title1, "Chain");
}

// A store written in lower case by another system is read where it is: no missing files are
// reported, and repair writes no upper-case twin beside the files it mends.
TEST(StoreRepair, LowerCaseTreesAreCheckedAndRepairedInPlace) {
    test::ScopedPorts ports;
    test::TempDir dir;
    test::writeSampleStore(dir.path());
    const std::string upper = dir.path() + "SD_VOICE/SD_VC001";
    for (const auto& e : std::filesystem::directory_iterator(upper)) {
        std::string name = e.path().filename().string();
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::filesystem::rename(e.path(), upper + "/" + name);
    }
    std::filesystem::rename(upper, dir.path() + "SD_VOICE/sd_vc001");
    std::filesystem::rename(dir.path() + "SD_VOICE", dir.path() + "sd_voice");
    const std::string folder = dir.path() + "sd_voice/sd_vc001";

    auto faults = checkCard(dir.path());
    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_TRUE(repairCard(dir.path()).empty());

    test::writeFileBytes(folder + "/mob042.vm1", {4, 2});
    auto tkm = test::readFileBytes(folder + "/sd_voice.tkm");
    tkm[(2 - 1) * 1024 + 7] = 1;  // a link left in a one-file record
    test::writeFileBytes(folder + "/sd_voice.tkm", tkm);
    EXPECT_FALSE(checkCard(dir.path()).empty());
    EXPECT_FALSE(repairCard(dir.path()).empty());
    faults = checkCard(dir.path());
    EXPECT_TRUE(faults.empty()) << faults.front();
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"mob001.vm1", "mob002.vm1", "mob003.vm1", "mob005.vm1",
                                            "mob009.vm1", "sd_voice.plm", "sd_voice.tkm"}));
    EXPECT_FALSE(PathExists(dir.path() + "SD_VOICE"));
    EXPECT_EQ(test::readFileBytes(recoveryFolderOf(folder) + "/mob042.vm1"),
              (std::vector<unsigned char>{4, 2}));
}

}  // namespace
}  // namespace pd
