#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/FileAttributes.h"
#include "platform/Paths.h"
#include "storage/CardRegistry.h"
#include "storage/CurrentSelection.h"
#include "storage/VoiceCard.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

class VoiceFolderTest : public ::testing::Test {
protected:
    test::ScopedPorts ports;
    test::TempDir dir;
};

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
    ports.strings.set(10101, "Folder");
    ports.strings.set(10102, "foruda");
    EXPECT_EQ(ensureVoiceLayout(dir.path()), 1);
    std::string folder = dir / "SD_VOICE/SD_VC001";
    EXPECT_EQ(FileSize(folder + "/SD_VOICE.TKM"), 0);
    EXPECT_EQ(FileSize(folder + "/SD_VOICE.PLM"), 2560);
    EXPECT_TRUE(IsReadOnly(folder + "/SD_VOICE.TKM"));

    VoiceCard card;
    card.scan(dir.path());
    ASSERT_EQ(card.folderCount(), 1);
    EXPECT_EQ(card.folderAt(0)->name(1), "Folder1");
    EXPECT_EQ(card.folderAt(0)->name(0), "foruda1");
    EXPECT_EQ(card.folderAt(0)->trackCount(), 0);

    // A second call leaves an existing folder alone, even one without management files.
    test::TempDir other;
    CreateDirectoryPath(other / "SD_VOICE/SD_VC001");
    ensureVoiceLayout(other.path());
    EXPECT_FALSE(PathExists(other / "SD_VOICE/SD_VC001/SD_VOICE.PLM"));
}

TEST_F(VoiceFolderTest, ScanFindsNumberedFoldersOnly) {
    for (const char* name : {"SD_VC001", "SD_VC010", "SD_VC1", "SD_VC07", "SD_VC000"})
        CreateDirectoryPath(dir / "SD_VOICE/" + name);
    test::writeFileBytes(dir / "SD_VOICE/SD_VC002", {1});
    VoiceCard card;
    card.scan(dir.path());
    ASSERT_EQ(card.folderCount(), 2);
    EXPECT_EQ(card.folderAt(0)->number(), 1);
    EXPECT_EQ(card.folderAt(1)->number(), 10);
    EXPECT_EQ(card.folderAt(1)->folderPath(), dir / "SD_VOICE/SD_VC010");
    EXPECT_EQ(card.folderAt(2), nullptr);
    EXPECT_EQ(card.findFolder(10)->number(), 10);
    EXPECT_EQ(card.findFolder(5)->number(), 10) << "a missing number gives the last folder";
    EXPECT_EQ(card.driveKind(), VoiceCard::kDriveFixed);
    EXPECT_EQ(card.deviceClass(), 6);

    VoiceCard placeholder;
    placeholder.scan("@");
    EXPECT_EQ(placeholder.folderCount(), 0);
    EXPECT_EQ(placeholder.findFolder(1), nullptr);
    EXPECT_EQ(placeholder.driveKind(), 0);
}

TEST_F(VoiceFolderTest, RefreshRepointsTheCurrentFolder) {
    struct Selection : CurrentSelection {
        VoiceCard* card = nullptr;
        VoiceFolder* folder = nullptr;
        int cleared = 0;
        VoiceCard* currentCard() override { return card; }
        VoiceFolder* currentFolder() override { return folder; }
        void setCurrentFolder(VoiceFolder* f) override { folder = f; }
        void clearPlayingFolder() override { ++cleared; }
    } selection;
    setCurrentSelection(&selection);
    CreateDirectoryPath(dir / "SD_VOICE/SD_VC001");
    CreateDirectoryPath(dir / "SD_VOICE/SD_VC003");
    CreateDirectoryPath(dir / "SD_VOICE/SD_VC005");
    VoiceCard card;
    card.scan(dir.path());
    selection.card = &card;
    selection.folder = card.findFolder(3);
    ::rmdir((dir / "SD_VOICE/SD_VC003").c_str());
    card.refresh();
    ASSERT_NE(selection.folder, nullptr);
    EXPECT_EQ(selection.folder->number(), 5);
    card.folderAt(card.folderCount());
    EXPECT_EQ(selection.cleared, 1);
    setCurrentSelection(nullptr);
}

TEST_F(VoiceFolderTest, RegistryKeepsOneCardPerRoot) {
    auto& registry = CardRegistry::instance();
    VoiceCard* a = registry.findOrCreate(dir.path());
    std::string upper = dir.path();
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(registry.findOrCreate(upper), a) << "roots compare without regard to case";
}

TEST_F(VoiceFolderTest, AddTrackIntoAnEmptyFolder) {
    ensureVoiceLayout(dir.path());
    VoiceCard card;
    card.scan(dir.path());
    VoiceFolder* folder = card.folderAt(0);
    test::writeFileBytes(folder->folderPath() + "/MOB004.VM1", test::fixtureG726File(3, false));
    ASSERT_EQ(folder->addTrack(4, g726Info(3 * 404), TrackKind::Single), 1);
    EXPECT_EQ(FileSize(folder->folderPath() + "/SD_VOICE.TKM"), 4096);
    EXPECT_EQ(folder->trackCount(), 1);
    EXPECT_EQ(folder->numberAt(0), 4);
    EXPECT_EQ(folder->firstFreeNumber(), 1);
    TrackInfo info;
    folder->readInfo(4, info);
    EXPECT_EQ(info.codec, CodecType::G726);
    EXPECT_EQ(info.fileBytes, 3u * 404);
}

TEST_F(VoiceFolderTest, AddTrackRefusesAFolderWithoutPlaylist) {
    CreateDirectoryPath(dir / "SD_VOICE/SD_VC001");
    VoiceCard card;
    card.scan(dir.path());
    EXPECT_EQ(card.folderAt(0)->addTrack(1, g726Info(404), TrackKind::Single), 0);
    EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{"MSG10058"});
}

TEST_F(VoiceFolderTest, SampleStoreReadsInPlayOrder) {
    test::writeSampleStore(dir.path());
    VoiceCard card;
    card.scan(dir.path());
    VoiceFolder* folder = card.folderAt(0);
    ASSERT_EQ(folder->trackCount(), 3);
    EXPECT_EQ(folder->numberAt(0), 2);
    EXPECT_EQ(folder->numberAt(1), 5);
    EXPECT_EQ(folder->numberAt(2), 1);
    EXPECT_EQ(folder->partCount(5), 3);
    EXPECT_EQ(folder->partCount(1), 1);
    TrackInfo chain;
    folder->readInfo(5, chain);
    EXPECT_EQ(chain.fileBytes, 3u * 2 * 204);
    EXPECT_EQ(chain.folderName, "Folder1");
    setKanaMode(0);
    folder->readInfo(5, chain);
    EXPECT_EQ(chain.folderName, "foruda1");
    EXPECT_EQ(card.totalTrackCount(), 3);
}

TEST_F(VoiceFolderTest, DeleteChainRemovesEveryFileIncludingReadOnlyOnes) {
    std::string path = test::writeSampleStore(dir.path());
    VoiceCard card;
    card.scan(dir.path());
    VoiceFolder* folder = card.folderAt(0);
    folder->setLock(5, true);
    EXPECT_TRUE(IsReadOnly(path + "/MOB009.VM1"));
    EXPECT_EQ(folder->deleteTrack(5), 5);
    for (const char* f : {"/MOB005.VM1", "/MOB009.VM1", "/MOB003.VM1"})
        EXPECT_FALSE(PathExists(path + f)) << f;
    EXPECT_EQ(folder->trackCount(), 2);
    EXPECT_EQ(folder->usedCount(), 2);
    EXPECT_EQ(folder->numberAt(1), 1);
    EXPECT_EQ(folder->tkm().kindOf(9), 4);
    EXPECT_EQ(FileSize(path + "/SD_VOICE.TKM"), 2 * 1024) << "trailing free records are cut off";
}

TEST_F(VoiceFolderTest, LockMarksTheRecordAndG726Files) {
    std::string path = test::writeSampleStore(dir.path());
    VoiceCard card;
    card.scan(dir.path());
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

    folder->insertPlaceholder(0);
    EXPECT_EQ(folder->lockedCount(), 0) << "the move placeholder stops the count";
}

}  // namespace
}  // namespace pd
