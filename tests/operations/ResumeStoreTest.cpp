// Where the listener stopped, kept beside the settings: found again after reordering, never
// inherited by another track that takes the same voice object number, kept across starts.
#include "operations/ResumeStore.h"

#include <gtest/gtest.h>

#include <fstream>

#include "operations/TrackOrder.h"
#include "storage/StoreTransaction.h"
#include "storage/VoiceCard.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

TrackInfo g726Track(const std::string& title, int day, int frames) {
    TrackInfo info;
    info.codec = CodecType::G726;
    info.mode = RecordingMode::SP;
    info.dataBytes = frames * 404;
    info.durationMs = static_cast<uint32_t>(frames) * 100;
    info.title1 = info.title2 = title;
    info.year = 2024, info.month = 5, info.day = day, info.hour = 9;
    return info;
}

class ResumeStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureVoiceLayout(dir.path());
        card.scan(dir.path());
        folder = card.folderAt(0);
        add(4, g726Track("Zebra", 1, 100));
        add(7, g726Track("Apple", 2, 80));
    }
    void add(int mob, const TrackInfo& info) {
        test::writeFileBytes(folder->folderPath() + "/MOB00" + std::to_string(mob) + ".VM1",
                             test::fixtureG726File(info.dataBytes / 404, false));
        StoreTransaction door(cardRootOf(folder->folderPath()), {}, StoreTransaction::Stale::Reload);
        ASSERT_EQ(folder->addTrack(mob, info, TrackKind::Single), 1);
        folder->setDate(mob, info.year, info.month, info.day, info.hour, 0, 0);
    }
    // The key of the track at a play position, as the player computes it.
    std::string keyAt(int position) {
        int mob = folder->numberAt(position);
        TrackInfo info;
        folder->readInfo(mob, info);
        return ResumeStore::KeyOf(folder->folderPath(), mob, info);
    }
    int positionOf(int mob) {
        for (int p = 0; p < folder->trackCount(); ++p)
            if (folder->numberAt(p) == mob) return p;
        return -1;
    }

    test::ScopedPorts ports;
    test::TempDir dir;
    VoiceCard card;
    VoiceFolder* folder = nullptr;
};

TEST_F(ResumeStoreTest, StopPartWayResumesTwoSecondsEarlierAfterASortButNotForANewTrack) {
    ResumeStore store(dir / "resume.tsv");
    store.RecordStop(keyAt(positionOf(4)), 4500, 10000);
    EXPECT_NEAR(store.StartMs(keyAt(positionOf(4))), 2500, 300);
    EXPECT_EQ(store.StartMs(keyAt(positionOf(7))), 0u);

    // A sort moves the track; its entry moves with it.
    const int before = positionOf(4);
    ASSERT_EQ(sortTracks(*folder, dir.path(), SortColumn::Title, false), 1);
    ASSERT_NE(positionOf(4), before);
    EXPECT_NEAR(store.StartMs(keyAt(positionOf(4))), 2500, 300);

    // Kept across starts.
    ASSERT_TRUE(store.Save());
    ResumeStore reread(dir / "resume.tsv");
    EXPECT_EQ(reread.StartMs(keyAt(positionOf(4))), store.StartMs(keyAt(positionOf(4))));

    // The track is deleted and another one is recorded into the same number: it starts at 0.
    {
        StoreTransaction door(cardRootOf(folder->folderPath()), {}, StoreTransaction::Stale::Reload);
        ASSERT_NE(folder->deleteTrack(4), 0);
    }
    ASSERT_EQ(positionOf(4), -1);
    add(4, g726Track("Zebra", 3, 100));
    EXPECT_EQ(reread.StartMs(keyAt(positionOf(4))), 0u);
    EXPECT_FALSE(reread.HeardToEnd(keyAt(positionOf(4))));
}

TEST_F(ResumeStoreTest, TracksHeardToTheEndAreMarkedAndStartAtZero) {
    ResumeStore store("");
    const std::string a = keyAt(0), b = keyAt(1);
    store.RecordStop(a, 9000, 10000);  // within the last 2 s: as good as the end
    store.RecordEnded(b);
    store.RecordStop(b, 3000, 8000);  // heard again, part-way: the mark stays
    EXPECT_TRUE(store.HeardToEnd(a));
    EXPECT_EQ(store.StartMs(a), 0u);
    EXPECT_TRUE(store.HeardToEnd(b));
    EXPECT_EQ(store.StartMs(b), 1000u);
    store.RecordStop(a, 1500, 10000);  // stopped in the first 2 s: from the start
    EXPECT_EQ(store.StartMs(a), 0u);
}

TEST(ResumeStoreFile, BrokenLinesAreSkippedAndTheNewestEntriesAreKept) {
    test::TempDir dir;
    {
        std::ofstream f(dir / "resume.tsv");
        f << "5000\t0\t3\tgood|1\n"
          << "garbage line\n"
          << "x\t0\t4\tbad-number|1\n"
          << "7000\t1\t5\ttab\tin|key\n";  // the key is the rest of the line
    }
    ResumeStore store(dir / "resume.tsv");
    EXPECT_EQ(store.StartMs("good|1"), 3000u);
    EXPECT_EQ(store.size(), 2u);
    for (size_t i = 0; i < ResumeStore::kMaxEntries + 10; ++i) store.RecordStop("k" + std::to_string(i), 9000, 0);
    ASSERT_TRUE(store.Save());
    ResumeStore reread(dir / "resume.tsv");
    EXPECT_EQ(reread.size(), ResumeStore::kMaxEntries);
    EXPECT_EQ(reread.StartMs("k" + std::to_string(ResumeStore::kMaxEntries + 9)), 7000u);
    EXPECT_EQ(reread.StartMs("good|1"), 0u);  // the oldest went
    EXPECT_EQ(ResumeStore::KeyOf("/a\tb", 3, TrackInfo{}).find('\t'), std::string::npos);
}

}  // namespace
}  // namespace pd
