// The speech loudness of each message, measured on first use and kept beside the settings:
// never measured twice, never inherited by another track that takes the same voice object
// number, kept across starts, never written into the store.
#include "operations/LoudnessCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio/DecoderService.h"
#include "storage/StoreTransaction.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// The program's decoder, counting how often a track is opened for decoding.
class CountingDecoder : public PcmDecoder {
public:
    // Only Open is counted. Every other call goes unchanged to the real decoder, so the
    // measurement hears real decoded audio.
    bool Open(const TrackHolder& track) override {
        ++opens;
        return real.Open(track);
    }
    uint32_t SampleRate() const override { return real.SampleRate(); }
    bool Start(uint32_t ms) override { return real.Start(ms); }
    bool Seek(uint32_t ms) override { return real.Seek(ms); }
    uint32_t Read(uint8_t* buffer, uint32_t bytes) override { return real.Read(buffer, bytes); }
    void Stop() override { real.Stop(); }

    DecoderService real;
    int opens = 0;
};

// Sizes scale with frames: 60 frames give 24240 data bytes and 6000 ms. The fixture file is built
// back from dataBytes / 404, so the two stay in step.
TrackInfo g726Track(int day, int frames) {
    TrackInfo info;
    info.codec = CodecType::G726;
    info.mode = RecordingMode::SP;
    info.dataBytes = frames * 404;
    info.durationMs = static_cast<uint32_t>(frames) * 100;
    info.title1 = info.title2 = "T";
    info.year = 2024, info.month = 5, info.day = day, info.hour = 9;
    return info;
}

// Each path is listed with its size, or "dir" for a directory, and the list is sorted. Comparing
// two listings therefore shows any file added, removed or resized.
std::vector<std::string> filesUnder(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        names.push_back(e.path().string() + ":" +
                        (e.is_regular_file() ? std::to_string(e.file_size()) : "dir"));
    std::sort(names.begin(), names.end());
    return names;
}

class LoudnessCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureVoiceLayout(store.path());
        card.scan(store.path());
        folder = card.folderAt(0);
        add(4, g726Track(1, 60));
    }
    void add(int mob, const TrackInfo& info) {
        // The name is "MOB00" followed by the number, so mob must be a single digit to produce a
        // valid file name.
        test::writeFileBytes(folder->folderPath() + "/MOB00" + std::to_string(mob) + ".VM1",
                             test::fixtureG726File(info.dataBytes / 404, false));
        StoreTransaction door(store.path(), {folder}, StoreTransaction::Stale::Reload);
        // The transaction object lives until the end of the method, so it spans both addTrack and
        // setDate.
        ASSERT_EQ(folder->addTrack(mob, info, TrackKind::Single), 1);
        folder->setDate(mob, info.year, info.month, info.day, info.hour, 0, 0);
    }
    // The info is read back from the folder, so the cache key is built from what is stored rather
    // than from the TrackInfo that was passed to add.
    TrackHolder holderOf(int mob) {
        TrackHolder h;
        h.rootPath = store.path();
        h.folder = folder;
        h.mob = mob;
        folder->readInfo(mob, h.info);
        return h;
    }

    test::ScopedPorts ports;
    test::TempDir store, settings;
    VoiceCard card;
    VoiceFolder* folder = nullptr;
};

TEST_F(LoudnessCacheTest, MeasuredOnceKeptAcrossStartsAndOutsideTheStore) {
    const std::string file = settings.path() + "/player.loudness";
    const auto storeBefore = filesUnder(store.path());
    CountingDecoder decoder;
    std::optional<double> first;
    {
        LoudnessCache cache(file);
        first = cache.LoudnessOf(holderOf(4), decoder);
        ASSERT_TRUE(first.has_value());
        EXPECT_GT(*first, -70.0);
        EXPECT_LT(*first, 0.0);
        EXPECT_EQ(decoder.opens, 1);
        EXPECT_FALSE(decoder.real.IsActive()) << "left stopped for the player";
        // The second lookup is answered from memory, so the open count stays at 1.
        EXPECT_EQ(cache.LoudnessOf(holderOf(4), decoder), first);
        EXPECT_EQ(decoder.opens, 1) << "remembered, not measured again";
    }
    LoudnessCache again(file);
    EXPECT_EQ(again.size(), 1u);
    ASSERT_TRUE(again.LoudnessOf(holderOf(4), decoder).has_value());
    EXPECT_NEAR(*again.LoudnessOf(holderOf(4), decoder), *first, 1e-3);
    EXPECT_EQ(decoder.opens, 1) << "read back from the file";
    EXPECT_EQ(filesUnder(store.path()), storeBefore) << "the store is left as it was";
}

TEST_F(LoudnessCacheTest, AnotherTrackUnderTheSameNumberIsMeasuredAfresh) {
    LoudnessCache cache("");
    CountingDecoder decoder;
    const TrackHolder old = holderOf(4);
    ASSERT_TRUE(cache.LoudnessOf(old, decoder).has_value());
    struct Case {
        const char* what;
        void (*change)(TrackInfo&);
    };
    const Case cases[] = {
        {"date", [](TrackInfo& i) { i.day += 1; }},
        {"data size", [](TrackInfo& i) { i.dataBytes += 404; }},
        {"file size", [](TrackInfo& i) { i.fileBytes += 512; }},
        {"length", [](TrackInfo& i) { i.durationMs += 100; }},
        {"codec", [](TrackInfo& i) { i.codec = CodecType::Adpcm2; }},
    };
    // Changing any single field of the info, the voice object number or the folder path must give
    // a different key. That way a new track under a reused number is never matched to the old
    // one's loudness.
    const std::string oldKey = LoudnessCache::KeyOf(folder->folderPath(), 4, old.info);
    for (const Case& c : cases) {
        TrackInfo other = old.info;
        c.change(other);
        EXPECT_NE(LoudnessCache::KeyOf(folder->folderPath(), 4, other), oldKey) << c.what;
    }
    EXPECT_NE(LoudnessCache::KeyOf(folder->folderPath(), 5, old.info), oldKey);
    EXPECT_NE(LoudnessCache::KeyOf(folder->folderPath() + "x", 4, old.info), oldKey);
}

TEST_F(LoudnessCacheTest, BrokenLinesAndUndecodableTracksAreNotRemembered) {
    const std::string file = settings.path() + "/player.loudness";
    // Only the first line has three tab-separated fields whose first two parse as numbers. The bad
    // number, the missing fields, the empty fields and the non-numeric second field are all
    // dropped.
    std::ofstream(file) << "-23.5\t3\tgood|key\nnot-a-number\t1\tbad\n-20\n\t\t\n-19.25\tx\tbad2\n";
    LoudnessCache cache(file);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_NEAR(*cache.Find("good|key"), -23.5, 1e-9);
    TrackHolder missing = holderOf(4);
    // Number 9 has no file and its codec is Unknown, so no measurement is possible. The lookup
    // returns nothing, and the size stays at 1.
    missing.mob = 9;  // no such voice object file
    missing.info.codec = CodecType::Unknown;
    CountingDecoder decoder;
    EXPECT_FALSE(cache.LoudnessOf(missing, decoder).has_value());
    EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace pd
