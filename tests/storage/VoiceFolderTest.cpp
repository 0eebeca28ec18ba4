/*
 * Exercises the voice-store classes against stores written on disk: a card scans numbered folders
 * under SD_VOICE, and each folder reads its track and playlist management files. Most tests build
 * a store with writeSampleStore or ensureVoiceLayout, scan a VoiceCard and open a StoreTransaction
 * on the card's root. They then check both the folder's in-memory view and the bytes on disk.
 * ScopedPorts installs the fake message port and string table for every test, so refusals appear
 * as recorded message texts and folder names come from strings the test sets. The last group
 * requires every mutator to be refused unless a transaction is open on the folder's own store.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <functional>

#include "platform/FileAttributes.h"
#include "platform/Paths.h"
#include "storage/CardRegistry.h"
#include "storage/CurrentSelection.h"
#include "storage/StoreTransaction.h"
#include "storage/VoiceCard.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// Each test gets fake ports and a fresh temporary root whose path ends in '/', and the root is
// removed when the test ends.
class VoiceFolderTest : public ::testing::Test {
protected:
    test::ScopedPorts ports;
    test::TempDir dir;
};

// Builds the TrackInfo a caller passes to addTrack for a G.726 file of dataBytes bytes. The
// duration counts whole frames at 100 ms each, so 3 * 404 = 1212 SP bytes gives 1212 / 404 * 100 =
// 300 ms, and a partial frame adds nothing.
TrackInfo g726Info(uint32_t dataBytes, bool lp = false) {
    TrackInfo info;
    info.codec = CodecType::G726;
    info.mode = lp ? RecordingMode::LP : RecordingMode::SP;
    info.dataBytes = static_cast<int32_t>(dataBytes);
    info.durationMs = dataBytes / (lp ? 204 : 404) * 100;
    info.title1 = "t";
    return info;
}

TEST_F(VoiceFolderTest, EnsureLayoutMakesAnEmptyFirstFolderOnce) {
    // The two strings supply the name prefixes, and the scan appends the folder number, which
    // gives Folder1 and foruda1 below.
    ports.strings.set(10101, "Folder");
    ports.strings.set(10102, "foruda");
    // The call returns 1 here, where it creates SD_VC001. The 2560-byte playlist is the same size
    // that fixturePlaylist writes.
    EXPECT_EQ(ensureVoiceLayout(dir.path()), 1);
    std::string folder = dir / "SD_VOICE/SD_VC001";
    EXPECT_EQ(FileSize(folder + "/SD_VOICE.TKM"), 0);
    EXPECT_EQ(FileSize(folder + "/SD_VOICE.PLM"), 2560);
    EXPECT_TRUE(IsReadOnly(folder + "/SD_VOICE.TKM"));

    VoiceCard card;
    card.scan(dir.path());
    ASSERT_EQ(card.folderCount(), 1);
    EXPECT_EQ(card.folderAt(0)->name(1), "Folder1");
    // The argument picks the name the way kana mode does in SampleStoreReadsInPlayOrder: 1 gives
    // the first prefix and 0 gives the second.
    EXPECT_EQ(card.folderAt(0)->name(0), "foruda1");
    EXPECT_EQ(card.folderAt(0)->trackCount(), 0);

    // A second call leaves an existing folder alone, even one without management files.
    test::TempDir other;
    CreateDirectoryPath(other / "SD_VOICE/SD_VC001");
    ensureVoiceLayout(other.path());
    EXPECT_FALSE(PathExists(other / "SD_VOICE/SD_VC001/SD_VOICE.PLM"));
}

TEST_F(VoiceFolderTest, ScanFindsNumberedFoldersOnly) {
    // Only SD_VC001 and SD_VC010 count. SD_VC1 and SD_VC07 have too few digits, SD_VC000 is number
    // zero, and SD_VC002 below is a regular file, so two folders remain, sorted by number.
    for (const char* name : {"SD_VC001", "SD_VC010", "SD_VC1", "SD_VC07", "SD_VC000"})
        CreateDirectoryPath(dir / "SD_VOICE/" + name);
    test::writeFileBytes(dir / "SD_VOICE/SD_VC002", {1});
    VoiceCard card;
    card.scan(dir.path());
    ASSERT_EQ(card.folderCount(), 2);
    EXPECT_EQ(card.folderAt(0)->number(), 1);
    EXPECT_EQ(card.folderAt(1)->number(), 10);
    EXPECT_EQ(card.folderAt(1)->folderPath(), dir / "SD_VOICE/SD_VC010");
    // An index past the end yields null rather than failing.
    EXPECT_EQ(card.folderAt(2), nullptr);
    EXPECT_EQ(card.findFolder(10)->number(), 10);
    EXPECT_EQ(card.findFolder(5)->number(), 10) << "a missing number gives the last folder";
    EXPECT_EQ(card.driveKind(), VoiceCard::kDriveFixed);
    EXPECT_EQ(card.deviceClass(), 6);

    VoiceCard placeholder;
    // A root of "@" scans to an empty card with drive kind 0, so findFolder has no last folder to
    // fall back to.
    placeholder.scan("@");
    EXPECT_EQ(placeholder.folderCount(), 0);
    EXPECT_EQ(placeholder.findFolder(1), nullptr);
    EXPECT_EQ(placeholder.driveKind(), 0);
}

TEST_F(VoiceFolderTest, RefreshRepointsTheCurrentFolder) {
    // Stands in for the application's selection, so the test can see which folder refresh makes
    // current and count the clearPlayingFolder calls.
    struct Selection : CurrentSelection {
        VoiceCard* card = nullptr;
        VoiceFolder* folder = nullptr;
        int cleared = 0;
        VoiceCard* currentCard() override { return card; }
        VoiceFolder* currentFolder() override { return folder; }
        void setCurrentFolder(VoiceFolder* f) override { folder = f; }
        void clearPlayingFolder() override { ++cleared; }
    } selection;
    // This is installed globally and reset to null at the end, so later tests do not reach this
    // stack object.
    setCurrentSelection(&selection);
    CreateDirectoryPath(dir / "SD_VOICE/SD_VC001");
    CreateDirectoryPath(dir / "SD_VOICE/SD_VC003");
    CreateDirectoryPath(dir / "SD_VOICE/SD_VC005");
    VoiceCard card;
    card.scan(dir.path());
    selection.card = &card;
    selection.folder = card.findFolder(3);
    ::rmdir((dir / "SD_VOICE/SD_VC003").c_str());
    // With folder 3 gone, refresh moves the current folder on to the next remaining number, 5, not
    // back to 1.
    card.refresh();
    ASSERT_NE(selection.folder, nullptr);
    EXPECT_EQ(selection.folder->number(), 5);
    // This is an out-of-range index after the refresh. The check below expects clearPlayingFolder
    // to have run exactly once across the refresh and this lookup.
    card.folderAt(card.folderCount());
    EXPECT_EQ(selection.cleared, 1);
    setCurrentSelection(nullptr);
}

TEST_F(VoiceFolderTest, RegistryKeepsOneCardPerRoot) {
    auto& registry = CardRegistry::instance();
    // findOrCreate returns the card kept for a root and creates it on first use, so the second
    // lookup must give the same pointer.
    VoiceCard* a = registry.findOrCreate(dir.path());
    std::string upper = dir.path();
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(registry.findOrCreate(upper), a) << "roots compare without regard to case";
}

TEST_F(VoiceFolderTest, AddTrackIntoAnEmptyFolder) {
    ensureVoiceLayout(dir.path());
    VoiceCard card;
    card.scan(dir.path());
    // The transaction on the card's root is what lets addTrack write. Without it the folder
    // refuses, as VoiceFolderDoor shows.
    StoreTransaction door(dir.path(), {}, StoreTransaction::Stale::Reload);
    VoiceFolder* folder = card.folderAt(0);
    // Track 4's voice file, three SP frames, is written first so that it matches the info passed
    // below.
    test::writeFileBytes(folder->folderPath() + "/MOB004.VM1", test::fixtureG726File(3, false));
    ASSERT_EQ(folder->addTrack(4, g726Info(3 * 404), TrackKind::Single), 1);
    // The track file grows from 0 to four 1024-byte records, because record n sits at (n - 1) *
    // 1024. Records 1 to 3 stay free, so firstFreeNumber is 1.
    EXPECT_EQ(FileSize(folder->folderPath() + "/SD_VOICE.TKM"), 4096);
    EXPECT_EQ(folder->trackCount(), 1);
    EXPECT_EQ(folder->numberAt(0), 4);
    EXPECT_EQ(folder->firstFreeNumber(), 1);
    TrackInfo info;
    folder->readInfo(4, info);
    EXPECT_EQ(info.codec, CodecType::G726);
    // fileBytes matches the 1212-byte file: 3 frames of 404 bytes.
    EXPECT_EQ(info.fileBytes, 3u * 404);
}

TEST_F(VoiceFolderTest, AddTrackRefusesAFolderWithoutPlaylist) {
    CreateDirectoryPath(dir / "SD_VOICE/SD_VC001");
    VoiceCard card;
    card.scan(dir.path());
    StoreTransaction door(dir.path(), {}, StoreTransaction::Stale::Reload);
    // The folder from CreateDirectoryPath has no playlist, so addTrack returns 0 and shows one
    // message. The fake string table echoes the message id as its text.
    EXPECT_EQ(card.folderAt(0)->addTrack(1, g726Info(404), TrackKind::Single), 0);
    EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{"MSG10058"});
}

TEST_F(VoiceFolderTest, SampleStoreReadsInPlayOrder) {
    test::writeSampleStore(dir.path());
    VoiceCard card;
    card.scan(dir.path());
    VoiceFolder* folder = card.folderAt(0);
    // The playlist holds five entries, but the chain's continuation entries 9 and 3 are not
    // tracks. That leaves three tracks, in play order 2, 5, 1.
    ASSERT_EQ(folder->trackCount(), 3);
    EXPECT_EQ(folder->numberAt(0), 2);
    EXPECT_EQ(folder->numberAt(1), 5);
    EXPECT_EQ(folder->numberAt(2), 1);
    // partCount counts every file of the chain 5 -> 9 -> 3, and a one-file track gives 1.
    EXPECT_EQ(folder->partCount(5), 3);
    EXPECT_EQ(folder->partCount(1), 1);
    TrackInfo chain;
    folder->readInfo(5, chain);
    // fileBytes sums all three LP files: 3 files * 2 frames * 204 bytes = 1224.
    EXPECT_EQ(chain.fileBytes, 3u * 2 * 204);
    EXPECT_EQ(chain.folderName, "Folder1");
    // The folder name that readInfo gives follows kana mode, which ScopedPorts set to 1.
    setKanaMode(0);
    folder->readInfo(5, chain);
    EXPECT_EQ(chain.folderName, "foruda1");
    EXPECT_EQ(card.totalTrackCount(), 3);
}

TEST_F(VoiceFolderTest, DeleteChainRemovesEveryFileIncludingReadOnlyOnes) {
    std::string path = test::writeSampleStore(dir.path());
    VoiceCard card;
    card.scan(dir.path());
    StoreTransaction door(dir.path(), {}, StoreTransaction::Stale::Reload);
    VoiceFolder* folder = card.folderAt(0);
    // Locking first makes the chain's files read-only, so the delete below must also remove
    // read-only files.
    folder->setLock(5, true);
    EXPECT_TRUE(IsReadOnly(path + "/MOB009.VM1"));
    // deleteTrack returns the number of the track it deleted.
    EXPECT_EQ(folder->deleteTrack(5), 5);
    for (const char* f : {"/MOB005.VM1", "/MOB009.VM1", "/MOB003.VM1"})
        EXPECT_FALSE(PathExists(path + f)) << f;
    EXPECT_EQ(folder->trackCount(), 2);
    // usedCount drops from 5 to 2 because all three playlist entries of the chain go.
    EXPECT_EQ(folder->usedCount(), 2);
    EXPECT_EQ(folder->numberAt(1), 1);
    // The freed record gets kind 4, the same mark the fixture gives its free records.
    EXPECT_EQ(folder->tkm().kindOf(9), 4);
    EXPECT_EQ(FileSize(path + "/SD_VOICE.TKM"), 2 * 1024) << "trailing free records are cut off";
}

// A link left in a one-file or last-file record (other producers leave them) names another
// track's file: deleting the track must never follow it.
TEST_F(VoiceFolderTest, DeleteFollowsLinksOnlyFromChainRecords) {
    struct Case {
        int deleted;      // the track deleted
        int staleRecord;  // the record that gets a stale link
        // The value written as that record's link, naming another track's number.
        int staleLink;
        std::vector<int> gone, kept;
    };
    const Case cases[] = {
        {2, 2, 1, {2}, {1, 5, 9, 3}},      // a one-file record (kind 0) linking to MOB001
        {5, 3, 2, {5, 9, 3}, {1, 2}},      // the chain's last record (kind 3) linking on
        {1, 1, 2, {1}, {2, 5, 9, 3}},      // the ADPCM2 track's record (kind 0)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("delete " + std::to_string(c.deleted));
        test::TempDir store;
        std::string path = test::writeSampleStore(store.path());
        auto tkm = test::readFileBytes(path + "/SD_VOICE.TKM");
        // Records are 1024 bytes each, and the link is the big-endian 16-bit value at bytes 6 and
        // 7, where fixtureRecord puts it. For example, record 2 gives offset 1030.
        size_t at = static_cast<size_t>(c.staleRecord - 1) * 1024 + 6;
        tkm[at] = static_cast<unsigned char>(c.staleLink >> 8);
        tkm[at + 1] = static_cast<unsigned char>(c.staleLink & 0xff);
        test::writeFileBytes(path + "/SD_VOICE.TKM", tkm);
        VoiceCard card;
        card.scan(store.path());
        StoreTransaction door(store.path(), {}, StoreTransaction::Stale::Reload);
        VoiceFolder* folder = card.folderAt(0);
        EXPECT_EQ(folder->deleteTrack(c.deleted), c.deleted);
        for (int n : c.gone) EXPECT_FALSE(PathExists(voiceFilePath(path, n))) << n;
        for (int n : c.kept) {
            EXPECT_TRUE(PathExists(voiceFilePath(path, n))) << n;
            // Kind 4 marks a free record, so each kept number must still hold a record in use.
            EXPECT_NE(folder->tkm().kindOf(n), 4) << "record " << n << " stays in use";
        }
        // Whichever track is deleted, two of the three tracks remain.
        EXPECT_EQ(folder->trackCount(), 2);
    }
}

// A card mounted with lower-case short names, or a copy made on another system: the same
// store read in any case; new files are made with the upper-case names.
TEST_F(VoiceFolderTest, StoreNamesAreFoundInAnyCase) {
    // Two spellings of the top folder. The subfolder's case follows the top folder's, and every
    // file is copied under a lower-case name.
    for (const char* top : {"sd_voice", "Sd_Voice"}) {
        SCOPED_TRACE(top);
        test::TempDir upper, other;
        std::string from = test::writeSampleStore(upper.path());
        // other.path() ends in '/', so top is appended directly.
        std::string to = other.path() + top + "/" + (top[0] == 's' ? "sd_vc001" : "Sd_Vc001");
        CreateDirectoryPath(to);
        for (const char* name : {"SD_VOICE.TKM", "SD_VOICE.PLM", "MOB001.VM1", "MOB002.VM1",
                                 "MOB003.VM1", "MOB005.VM1", "MOB009.VM1"}) {
            std::string lower = name;
            for (auto& ch : lower) ch = static_cast<char>(std::tolower(ch));
            test::writeFileBytes(to + "/" + lower, test::readFileBytes(from + "/" + name));
        }
        VoiceCard card;
        card.scan(other.path());
        StoreTransaction door(other.path(), {}, StoreTransaction::Stale::Reload);
        ASSERT_EQ(card.folderCount(), 1);
        VoiceFolder* folder = card.folderAt(0);
        ASSERT_EQ(folder->trackCount(), 3);
        TrackInfo chain;
        folder->readInfo(5, chain);
        EXPECT_EQ(chain.title1, "Chain");
        EXPECT_EQ(chain.fileBytes, 3u * 2 * 204) << "every file of the chain found";
        folder->setTitle(1, "Renamed", 1);
        // The rename rewrote the lower-case sd_voice.tkm in place. No upper-case twin may appear,
        // which a case-sensitive file system would otherwise allow.
        EXPECT_FALSE(PathExists(to + "/SD_VOICE.TKM")) << "the existing file is written";
        EXPECT_EQ(folder->deleteTrack(2), 2);
        EXPECT_FALSE(PathExists(to + "/mob002.vm1"));
        // A new voice file gets the upper-case name.
        EXPECT_EQ(voiceFilePath(folder->folderPath(), 4), to + "/MOB004.VM1");
        // A fresh scan reads the rename and the deletion back from disk.
        VoiceCard again;
        again.scan(other.path());
        TrackInfo renamed;
        again.folderAt(0)->readInfo(1, renamed);
        EXPECT_EQ(renamed.title1, "Renamed");
        EXPECT_EQ(again.folderAt(0)->trackCount(), 2);
    }
}

TEST_F(VoiceFolderTest, LockMarksTheRecordAndG726Files) {
    std::string path = test::writeSampleStore(dir.path());
    VoiceCard card;
    card.scan(dir.path());
    StoreTransaction door(dir.path(), {}, StoreTransaction::Stale::Reload);
    VoiceFolder* folder = card.folderAt(0);

    folder->setLock(5, true);  // G.726 chain: first record, every file read-only
    EXPECT_TRUE(folder->isLocked(5));
    EXPECT_FALSE(folder->isLocked(9));
    for (const char* f : {"/MOB005.VM1", "/MOB009.VM1", "/MOB003.VM1"})
        EXPECT_TRUE(IsReadOnly(path + f)) << f;

    folder->setLock(1, true);  // ADPCM2: the record only
    EXPECT_TRUE(folder->isLocked(1));
    EXPECT_FALSE(IsReadOnly(path + "/MOB001.VM1"));
    EXPECT_EQ(folder->lockedCount(), 2);

    folder->setKind(5, TrackKind::First);  // rewriting the kind clears the lock
    EXPECT_FALSE(folder->isLocked(5));
    EXPECT_EQ(folder->lockedCount(), 1);

    // The placeholder at play position 0 leaves no track before it to count.
    folder->insertPlaceholder(0);
    EXPECT_EQ(folder->lockedCount(), 0) << "the move placeholder stops the count";
}

}  // namespace
}  // namespace pd

namespace pd {
namespace {

// Nothing changes a folder but through the store's door: every mutator, called without an
// open transaction on the folder's store, leaves the disk and the folder as they were and
// says so by its result (0 where it has one) and the refusal count.
TEST(VoiceFolderDoor, EveryMutatorIsRefusedOutsideATransaction) {
    test::ScopedPorts ports;
    test::TempDir dir;
    const std::string path = test::writeSampleStore(dir.path());
    // A voice file for number 4 that no record names yet, so addTrack has a file to register once
    // the door opens.
    test::writeFileBytes(path + "/MOB004.VM1", test::fixtureG726File(3, false));
    // A snapshot of every file's bytes, compared after each refused call.
    const auto before = test::treeFiles(dir.path());
    VoiceCard card;
    card.scan(dir.path());
    VoiceFolder& f = *card.folderAt(0);
    TrackInfo info;
    // Track 2's info is reused to add track 4, whose file has the same three SP frames.
    f.readInfo(2, info);
    struct Case {
        const char* name;
        std::function<int()> call;  // the mutator's result; -1 for one without
    };
    const Case cases[] = {
        {"addTrack", [&] { return f.addTrack(4, info, TrackKind::Single); }},
        {"deleteTrack", [&] { return f.deleteTrack(2); }},
        {"setLock", [&] { f.setLock(5, true); return -1; }},
        {"setTitle", [&] { f.setTitle(2, "Other", 1); return -1; }},
        {"setName", [&] { f.setName("Other", 1); return -1; }},
        {"setLink", [&] { return f.setLink(2, 1); }},
        {"setSizes", [&] { f.setSizes(2, 0, 1, 1); return -1; }},
        {"setKind", [&] { return f.setKind(2, TrackKind::First); }},
        {"setDuration", [&] { return f.setDuration(2, 5); }},
        {"setDataBytes", [&] { return f.setDataBytes(2, 5); }},
        {"setDate", [&] { return f.setDate(2, 2001, 1, 1, 0, 0, 0); }},
        {"setG726Layout", [&] { return f.setG726Layout(2, RecordingMode::LP, 404); }},
        {"moveContinuations", [&] { return f.moveContinuations(1, 3); }},
        {"createFolder",
         [&] { return f.createFolder(dir / "SD_VOICE/SD_VC002", "a", "b", false); }},
        {"removeFolder", [&] { return f.removeFolder(); }},
        {"insertPlaceholder", [&] { f.insertPlaceholder(0); return -1; }},
        {"commitScratch",
         [&] {
             f.copyToScratch();
             f.swapInScratch(1, 2);
             f.commitScratch();
             return -1;
         }},
        {"removeTrackAt", [&] { f.removeTrackAt(0); return -1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int refused = StoreTransaction::refusedWrites();
        const int result = c.call();
        if (result != -1) EXPECT_EQ(result, 0);
        // Each case must add exactly one refusal, including the scratch case, which makes three
        // calls.
        EXPECT_EQ(StoreTransaction::refusedWrites(), refused + 1);
        EXPECT_EQ(test::treeFiles(dir.path()), before);
        // The in-memory view must be unchanged too: still three tracks, with track 2 first.
        EXPECT_EQ(f.trackCount(), 3);
        EXPECT_EQ(f.numberAt(0), 2);
    }
    // A transaction on another store opens nothing here.
    test::TempDir other;
    ensureVoiceLayout(other.path());
    {
        // A door opened on a different root admits no writes to this folder's store.
        StoreTransaction elsewhere(other.path(), {}, StoreTransaction::Stale::Reload);
        ASSERT_TRUE(elsewhere.ok());
        EXPECT_EQ(f.deleteTrack(2), 0);
    }
    EXPECT_EQ(test::treeFiles(dir.path()), before);
    // Through the door the same call works.
    StoreTransaction door(dir.path(), {&f}, StoreTransaction::Stale::Reload);
    // This door is opened on the folder's own root and lists the folder, and the same addTrack
    // call then succeeds.
    ASSERT_TRUE(door.ok());
    EXPECT_EQ(f.addTrack(4, info, TrackKind::Single), 1);
    // Four tracks: the three from the sample store plus number 4.
    EXPECT_EQ(f.trackCount(), 4);
}

}  // namespace
}  // namespace pd
