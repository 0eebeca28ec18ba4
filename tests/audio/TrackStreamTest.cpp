/*
 * Checks the per-codec track streams directly: the rate, block size and byte rate each codec and
 * mode sets up, whole-block seeking, short last blocks, the data-length limit, the message for a
 * missing file, and the G.726 walk across chained files. Each test calls Setup first, then OpenAt,
 * then ReadBlock or SeekMs. Tracks come from TrackStore with tagged block bytes, so a read block
 * can be matched to its place in the recorded audio. The G726Chain fixture writes the sample
 * store's three-file chain with each frame tagged by file and frame number, and its tests read
 * those tags back to follow the walk.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "audio/AdpcmTrackStream.h"
#include "audio/G726TrackStream.h"
#include "audio/TrackFixture.h"
#include "audio/TrcTrackStream.h"
#include "support/StoreFixture.h"
#include "storage/StoreTransaction.h"

namespace pd {
namespace {

using test::taggedBlocks;
using test::TrackStore;

// Any codec other than Adpcm2 or Trc falls back to the G.726 stream.
std::unique_ptr<TrackStream> streamFor(CodecType codec) {
    if (codec == CodecType::Adpcm2) return std::make_unique<AdpcmTrackStream>();
    if (codec == CodecType::Trc) return std::make_unique<TrcTrackStream>();
    return std::make_unique<G726TrackStream>();
}

TEST(TrackStream, RatesAndBlocksPerCodecAndMode) {
    struct Case {
        CodecType codec;
        RecordingMode mode;
        uint32_t rate, block;
        double byteRate;
    } cases[] = {
        {CodecType::Adpcm2, RecordingMode::LP, 6400, 512, 1600.0 * 512 / 510},
        {CodecType::Adpcm2, RecordingMode::SP, 8000, 512, 4000.0 * 512 / 510},
        {CodecType::Adpcm2, RecordingMode::HQ, 16000, 512, 8000.0 * 512 / 510},
        {CodecType::Adpcm2, RecordingMode::FQ, 16000, 512, 8000.0 * 512 / 510},
        {CodecType::Trc, RecordingMode::SP, 8000, 528, 105325.0 / 192},
        {CodecType::Trc, RecordingMode::FQ, 8000, 512, 914.2857142857142},
        {CodecType::Trc, RecordingMode::HQ, 12000, 512, 12800.0 / 7},
        {CodecType::Trc, RecordingMode::LP, 12000, 512, 12800.0 / 7},
        {CodecType::G726, RecordingMode::LP, 8000, 204, 2040},
        {CodecType::G726, RecordingMode::SP, 8000, 404, 4040},
        {CodecType::G726, RecordingMode::HQ, 8000, 404, 4040},
    };
    for (const auto& c : cases) {
        TrackHolder track;
        track.info.codec = c.codec;
        track.info.mode = c.mode;
        auto stream = streamFor(c.codec);
        // Setup returns the sample rate it chose, the same value SampleRate reports afterwards.
        EXPECT_EQ(stream->Setup(track), c.rate);
        EXPECT_EQ(stream->SampleRate(), c.rate);
        EXPECT_EQ(stream->BlockSize(), c.block);
        // Exact double equality: a byte rate must come out bit for bit as the expression in its
        // case.
        EXPECT_EQ(stream->ByteRate(), c.byteRate)
            << static_cast<int>(c.codec) << "/" << static_cast<int>(c.mode);
    }
    // The base stream on an empty track sets up no rate, opens without complaint and yields no
    // data.
    TrackStream neutral;
    EXPECT_EQ(neutral.Setup(TrackHolder{}), 0u);
    uint8_t buffer[4];
    EXPECT_TRUE(neutral.OpenAt(0));
    EXPECT_EQ(neutral.ReadBlock(buffer), 0);
}

TEST(TrackStream, AdpcmSeeksToWholeBlocksWithinTheTrack) {
    test::ScopedPorts ports;
    TrackStore store;
    // LP: 1606.27 bytes a second; 10 blocks reach 5120 bytes (3187 ms).
    const EncodedTrack audio = taggedBlocks(10, 512);
    TrackHolder track = store.add(CodecType::Adpcm2, RecordingMode::LP, audio);
    AdpcmTrackStream stream;
    stream.Setup(track);
    // 1000 ms at about 1606.27 bytes a second is 1606 bytes, rounded down to whole blocks: 3 × 512
    // = 1536.
    ASSERT_TRUE(stream.OpenAt(1000));
    EXPECT_EQ(stream.Position(), 1536);
    std::vector<uint8_t> block(512);
    ASSERT_EQ(stream.ReadBlock(block.data()), 512);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), audio.audio.begin() + 1536))
        << "the fourth block, after the file header";
    EXPECT_EQ(stream.Position(), 2048);

    const uint32_t atEnd = 3188;  // 5120.8 bytes: the block at 5120, the length limit
    ASSERT_EQ(stream.BlockOffsetForMs(atEnd), 5120);
    // A seek to exactly the end succeeds, but leaves nothing to read.
    EXPECT_TRUE(stream.SeekMs(atEnd));
    EXPECT_EQ(stream.ReadBlock(block.data()), 0);
    // 319 ms is about 512 bytes at this rate, so 3507 ms maps to the block at 5632, past the
    // 5120-byte track.
    EXPECT_FALSE(stream.SeekMs(3188 + 319)) << "one block beyond the end";
    EXPECT_EQ(stream.Position(), 5120) << "a failed seek leaves the stream";
    EXPECT_TRUE(stream.SeekMs(0));
    EXPECT_EQ(stream.ReadBlock(block.data()), 512);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), audio.audio.begin()));
}

TEST(TrackStream, OneFileTracksDeliverTheShortLastBlockThenNothing) {
    test::ScopedPorts ports;
    TrackStore store;
    struct Case {
        CodecType codec;
        RecordingMode mode;
        int block;
    } cases[] = {{CodecType::Adpcm2, RecordingMode::SP, 512},
                 {CodecType::Trc, RecordingMode::SP, 528}};
    for (const auto& c : cases) {
        // Two full blocks and a 100-byte tail.
        TrackHolder track = store.add(c.codec, c.mode, taggedBlocks(2, c.block, 100));
        auto stream = streamFor(c.codec);
        stream->Setup(track);
        ASSERT_TRUE(stream->OpenAt(0));
        std::vector<uint8_t> block(c.block);
        std::vector<int> sizes;
        for (int i = 0; i < 5; ++i) sizes.push_back(stream->ReadBlock(block.data()));
        EXPECT_EQ(sizes, (std::vector<int>{c.block, c.block, 100, 0, 0}));
    }
}

TEST(TrackStream, AdpcmStopsAtItsDataBytesEvenWhenTheFileIsLonger) {
    test::ScopedPorts ports;
    TrackStore store;
    TrackHolder track = store.add(CodecType::Adpcm2, RecordingMode::HQ, taggedBlocks(3, 512));
    // The data length of 700 cuts the 1536-byte file: one full block, then 700 − 512 = 188 bytes,
    // then nothing.
    track.info.dataBytes = 700;
    AdpcmTrackStream stream;
    stream.Setup(track);
    ASSERT_TRUE(stream.OpenAt(0));
    std::vector<uint8_t> block(512);
    EXPECT_EQ(stream.ReadBlock(block.data()), 512);
    EXPECT_EQ(stream.ReadBlock(block.data()), 188);
    EXPECT_EQ(stream.ReadBlock(block.data()), 0);
}

TEST(TrackStream, MissingFileReports10058) {
    test::ScopedPorts ports;
    TrackStore store;
    for (CodecType codec : {CodecType::Adpcm2, CodecType::Trc, CodecType::G726}) {
        RecordingMode mode = codec == CodecType::Trc ? RecordingMode::FQ : RecordingMode::SP;
        TrackHolder track =
            store.add(codec, mode, taggedBlocks(2, codec == CodecType::G726 ? 404 : 512));
        ::unlink(store.file(track.mob).c_str());
        auto stream = streamFor(codec);
        stream->Setup(track);
        ports.messages.shown.clear();
        EXPECT_FALSE(stream->OpenAt(0));
        EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{"MSG10058"});
        // 528 bytes holds the largest block of any codec tested here.
        uint8_t block[528];
        EXPECT_EQ(stream->ReadBlock(block), 0);
    }
}

// The sample store's chain 5 -> 9 -> 3 (G.726 LP, two 204-byte frames a file), with each
// frame marked by its file and frame number at bytes 4 and 5.
class G726Chain : public ::testing::Test {
protected:
    void SetUp() override {
        // The sample store supplies the records for the chain 5, 9, 3; each of those files is then
        // replaced by two tagged frames.
        folderPath = test::writeSampleStore(dir.path());
        for (int mob : {5, 9, 3}) {
            auto bytes = test::fixtureG726File(2, true);
            for (int frame = 0; frame < 2; ++frame) {
                bytes[204 * frame + 4] = static_cast<uint8_t>(mob);
                bytes[204 * frame + 5] = static_cast<uint8_t>(frame);
            }
            test::writeFileBytes(voiceFilePath(folderPath, mob), bytes);
        }
        card.scan(dir.path());
        folder = card.folderAt(0);
        track.rootPath = dir.path();
        track.folder = folder;
        track.mob = 5;
        folder->readInfo(5, track.info);
        ASSERT_EQ(track.info.codec, CodecType::G726);
        // Six frames of 204 bytes in all, 1224 bytes across the whole chain.
        ASSERT_EQ(track.info.fileBytes, 1224u);
        stream.Setup(track);
    }
    // (file, frame) of the next block, or (0, 0) at the end.
    std::pair<int, int> next() {
        // 404 bytes is room for the larger G.726 block; LP reads must still return 204.
        uint8_t block[404] = {};
        int got = stream.ReadBlock(block);
        if (got == 0) return {0, 0};
        EXPECT_EQ(got, 204);
        return {block[4], block[5]};
    }

    test::ScopedPorts ports;
    test::TempDir dir;
    std::string folderPath;
    VoiceCard card;
    VoiceFolder* folder = nullptr;
    TrackHolder track;
    G726TrackStream stream;
};

TEST_F(G726Chain, ReadsAcrossItsLinksInChainOrder) {
    ASSERT_TRUE(stream.OpenAt(0));
    std::vector<std::pair<int, int>> frames;
    for (auto f = next(); f.first != 0; f = next()) frames.push_back(f);
    EXPECT_EQ(frames,
              (std::vector<std::pair<int, int>>{{5, 0}, {5, 1}, {9, 0}, {9, 1}, {3, 0}, {3, 1}}));
    EXPECT_EQ(next(), std::make_pair(0, 0));
    EXPECT_TRUE(ports.messages.shown.empty());
}

TEST_F(G726Chain, SeekOntoALinksEndStartsTheNextLink) {
    struct Case {
        uint32_t ms;
        bool ok;
        int mob;
        std::pair<int, int> frame;
    } cases[] = {
        {100, true, 5, {5, 1}}, {200, true, 9, {9, 0}},  // byte 408: the end of MOB005
        {399, true, 9, {9, 1}}, {400, true, 3, {3, 0}},  // byte 816: the end of MOB009
        {599, true, 3, {3, 1}}, {600, false, 0, {}},  // the end of the last link: no link follows
        {700, false, 0, {}},                          // beyond the track
    };
    // At 2040 bytes a second, 200 ms is byte 408, two frames, which is the end of MOB005, so the
    // read continues at the start of MOB009.
    for (const auto& c : cases) {
        // Every case opens afresh, so each seek starts from the head of the chain.
        ASSERT_TRUE(stream.OpenAt(0));
        EXPECT_EQ(stream.SeekMs(c.ms), c.ok) << c.ms;
        if (!c.ok) continue;
        EXPECT_EQ(stream.CurrentMob(), c.mob) << c.ms;
        EXPECT_EQ(next(), c.frame) << c.ms;
    }
}

TEST_F(G726Chain, BrokenChainsEndTheStream) {
    // A link left in the last record names another track's file: never followed.
    {
        // Each record change happens inside a StoreTransaction scope that closes before the stream
        // reopens.
        StoreTransaction door(cardRootOf(folder->folderPath()), {}, StoreTransaction::Stale::Reload);
        // Record 3 stays a last file, so its stale link back to 5 is ignored and the walk ends
        // after six frames.
        folder->setLink(3, 5);
    }
    ASSERT_TRUE(stream.OpenAt(0));
    int blocks = 0;
    while (next().first != 0 && blocks < 5000) ++blocks;
    EXPECT_EQ(blocks, 6);
    EXPECT_TRUE(ports.messages.shown.empty());

    // A loop 5 -> 9 -> 3 -> 5 of middle files: the walk gives up after 999 links.
    {
        StoreTransaction door(cardRootOf(folder->folderPath()), {}, StoreTransaction::Stale::Reload);
        // Turning 3 into a middle file closes the loop 5 → 9 → 3 → 5.
        folder->setKind(3, TrackKind::Middle);
    }
    ASSERT_TRUE(stream.OpenAt(0));
    blocks = 0;
    while (next().first != 0 && blocks < 5000) ++blocks;
    // At least 998 links of two frames each are read before the walk stops, and it reports "Link
    // ptr error\n" once.
    EXPECT_GE(blocks, 998 * 2);
    EXPECT_LT(blocks, 5000);
    EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{"Link ptr error\n"});

    // A missing middle file: the first link plays, then 10058 and the end.
    {
        StoreTransaction door(cardRootOf(folder->folderPath()), {}, StoreTransaction::Stale::Reload);
        // Restores 3 as the last file with no link before removing the middle file.
        folder->setKind(3, TrackKind::Last);
        folder->setLink(3, 0);
    }
    ::unlink(voiceFilePath(folderPath, 9).c_str());
    ports.messages.shown.clear();
    ASSERT_TRUE(stream.OpenAt(0));
    EXPECT_EQ(next(), std::make_pair(5, 0));
    EXPECT_EQ(next(), std::make_pair(5, 1));
    // Reading ends where the missing MOB009 would begin.
    EXPECT_EQ(next(), std::make_pair(0, 0));
    EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{"MSG10058"});
}

}  // namespace
}  // namespace pd
