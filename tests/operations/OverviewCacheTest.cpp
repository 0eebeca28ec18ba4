// The overview cache beside the resume file: keyed so that another track in the same MOB
// number never shows an old wave, kept across runs, bounded.
#include <gtest/gtest.h>

#include "operations/OverviewCache.h"
#include "platform/FileTree.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// The base record that each case below changes in one field. fileBytes equals headerBytes plus
// dataBytes (512 + 40400 = 40912).
TrackInfo track() {
    TrackInfo info;
    info.year = 2025;
    info.month = 3;
    info.day = 14;
    info.hour = 14;
    info.minute = 30;
    info.second = 5;
    info.headerBytes = 512;
    info.dataBytes = 40400;
    info.fileBytes = 40912;
    info.durationMs = 10000;
    info.codec = CodecType::G726;
    info.mode = RecordingMode::SP;
    return info;
}

// Each bin covers 80 samples at 8000 Hz, which is 10 ms, so 1000 bins span 10 s, matching the
// track's 10000 ms. skipped holds two spans as pairs.
PeakEnvelope envelope(uint8_t level) {
    PeakEnvelope env;
    env.sampleRate = 8000;
    env.samplesPerBin = 80;
    env.peaks.assign(1000, level);
    env.skipped = {{125, 875}, {5000, 6000}};
    env.complete = true;
    return env;
}

TEST(OverviewCache, ADifferentTrackInTheSameNumberNeverFindsTheOldWave) {
    const std::string folder = "/media/card/SD_VOICE/SD_VC001";
    // The key is built from the folder path, MOB number 7 and the record's fields.
    const std::string key = OverviewCache::KeyOf(folder, 7, track());
    struct Case {
        const char* what;
        void (*change)(TrackInfo&);
    } cases[] = {
        {"recorded another second", [](TrackInfo& i) { i.second = 6; }},
        {"another day", [](TrackInfo& i) { i.day = 15; }},
        {"other data size", [](TrackInfo& i) { i.dataBytes += 404; }},
        {"other header size", [](TrackInfo& i) { i.headerBytes = 0; }},
        {"other file size", [](TrackInfo& i) { i.fileBytes += 1; }},
        {"other length", [](TrackInfo& i) { i.durationMs += 100; }},
        {"other codec", [](TrackInfo& i) { i.codec = CodecType::Adpcm2; }},
        {"other mode", [](TrackInfo& i) { i.mode = RecordingMode::HQ; }},
    };
    OverviewCache cache("");
    cache.Store(key, envelope(200));
    PeakEnvelope found;
    EXPECT_TRUE(cache.Find(key, found));
    for (const Case& c : cases) {
        TrackInfo other = track();
        c.change(other);
        // A single changed field must yield a key that misses the stored envelope. The streamed
        // message names the case that failed.
        EXPECT_FALSE(cache.Find(OverviewCache::KeyOf(folder, 7, other), found)) << c.what;
    }
    // Another MOB number or another folder path, with the same record, must also miss.
    EXPECT_FALSE(cache.Find(OverviewCache::KeyOf(folder, 8, track()), found));
    EXPECT_FALSE(cache.Find(OverviewCache::KeyOf(folder + "x", 7, track()), found));
    // Titles are not part of a track's sound: a retitled track keeps its wave.
    TrackInfo retitled = track();
    retitled.title1 = "New";
    EXPECT_TRUE(cache.Find(OverviewCache::KeyOf(folder, 7, retitled), found));
}

TEST(OverviewCache, KeepsEnvelopesAcrossRunsBesideTheResumeFile) {
    test::TempDir dir;
    const std::string path = OverviewCache::PathBesideResumeFile(dir / "pocketdeck.resume");
    EXPECT_EQ(path, dir / "pocketdeck.overview");
    // A tab inside the folder path checks that the key survives a save and reload in the
    // tab-separated file.
    const std::string key = OverviewCache::KeyOf("/f\tolder", 1, track());
    {
        OverviewCache cache(path);
        cache.Store(key, envelope(42));
        PeakEnvelope partial = envelope(9);
        partial.complete = false;
        cache.Store("partial", partial);  // only finished envelopes are kept
        ASSERT_TRUE(cache.Save());
    }
    OverviewCache again(path);
    // Only the finished envelope was loaded back, so the count is 1.
    EXPECT_EQ(again.size(), 1u);
    PeakEnvelope found;
    ASSERT_TRUE(again.Find(key, found));
    EXPECT_EQ(found.peaks, envelope(42).peaks);
    EXPECT_EQ(found.skipped, envelope(42).skipped);
    EXPECT_EQ(found.samplesPerBin, 80u);
    EXPECT_TRUE(found.complete);
    EXPECT_FALSE(again.Find("partial", found));
}

TEST(OverviewCache, BrokenLinesAreSkippedAndTheFileStaysBounded) {
    test::TempDir dir;
    const std::string path = dir / "x.overview";
    // Fields are tab-separated. Only the first line parses: hex "0aff" becomes the bytes 0x0a 0xff
    // and "1-2" is one skipped span. The others have bad hex, a zero rate, a span without '-', or
    // too few fields.
    const std::string text = "1\t8000\t80\t0aff\t1-2\tgood\n"
                             "2\t8000\t80\t0g\t\tbad hex\n"
                             "3\t0\t80\t00\t\tno rate\n"
                             "4\t8000\t80\t00\t5\tbad span\n"
                             "garbage\n";
    ASSERT_TRUE(replaceFileWith(std::vector<char>(text.begin(), text.end()), path));
    OverviewCache cache(path);
    EXPECT_EQ(cache.size(), 1u);
    PeakEnvelope found;
    ASSERT_TRUE(cache.Find("good", found));
    EXPECT_EQ(found.peaks, (std::vector<uint8_t>{0x0a, 0xff}));

    // kMaxEntries + 20 new keys are stored after "good" was loaded, which pushes the older entries
    // past the bound.
    for (size_t i = 0; i < OverviewCache::kMaxEntries + 20; ++i)
        cache.Store("track " + std::to_string(i), envelope(1));
    ASSERT_TRUE(cache.Save());
    OverviewCache bounded(path);
    EXPECT_EQ(bounded.size(), OverviewCache::kMaxEntries);
    // The last key stored is the most recently used, so it must survive the trim.
    EXPECT_TRUE(bounded.Find("track " + std::to_string(OverviewCache::kMaxEntries + 19), found));
    EXPECT_FALSE(bounded.Find("good", found));  // the least recently used went first
}

}  // namespace
}  // namespace pd
