/*
 * Exercises the writing side of the voice store: RecordTrack puts each codec and mode into a
 * folder that reads back the same fields and audio, and long G.726 tracks split into linked chain
 * files. The tests also check which recording modes each codec offers, and that ZipTree packs
 * voice files uncompressed but deflates the rest. checkCard then finds no problems in the written
 * card.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include <cstring>

#include "audio/TrackFixture.h"
#include "audio/VoiceCodec.h"
#include "operations/PackageWriter.h"
#include "support/TestSupport.h"
#include "platform/Paths.h"
#include "storage/StoreChecker.h"

namespace pd {
namespace {

using test::taggedBlocks;
using test::TrackStore;

TEST(PackageWriter, RecordsEveryCodecAndModeSoThatTheFolderReadsItBack) {
    test::ScopedPorts ports;
    TrackStore store;
    struct Case {
        CodecType codec;
        RecordingMode mode;
        uint8_t level;  // header byte 36
    } cases[] = {
        {CodecType::Adpcm2, RecordingMode::LP, 0}, {CodecType::Adpcm2, RecordingMode::SP, 1},
        {CodecType::Adpcm2, RecordingMode::HQ, 2}, {CodecType::Trc, RecordingMode::SP, 0},
        {CodecType::Trc, RecordingMode::FQ, 1},    {CodecType::Trc, RecordingMode::HQ, 2},
        {CodecType::G726, RecordingMode::LP, 0},   {CodecType::G726, RecordingMode::SP, 0},
    };
    for (const auto& c : cases) {
        const int block = CodecBlockBytes(c.codec, c.mode);
        // Three whole blocks, so the expected data size is exactly 3 * block whatever the codec's
        // block length.
        EncodedTrack e = taggedBlocks(3, block);
        e.durationMs = 1234;
        TrackInfo info;
        info.title1 = "Title";
        info.year = 2024, info.month = 5, info.day = 6, info.hour = 7, info.minute = 8,
        info.second = 9;
        const int mob = RecordTrack(*store.folder, c.codec, c.mode, info, e);
        ASSERT_GT(mob, 0);
        TrackInfo back;
        store.folder->readInfo(mob, back);
        const bool g726 = c.codec == CodecType::G726;
        EXPECT_EQ(back.codec, c.codec);
        EXPECT_EQ(back.mode, c.mode);
        // G.726 files are raw frames with no header, while the other codecs get a 512-byte header.
        // That is why fileBytes is the data size plus headerBytes.
        EXPECT_EQ(back.headerBytes, g726 ? 0u : 512u);
        EXPECT_EQ(back.dataBytes, 3 * block);
        EXPECT_EQ(back.fileBytes, 3u * block + back.headerBytes);
        EXPECT_EQ(back.durationMs, 1234u);
        EXPECT_EQ(back.title1, "Title");
        EXPECT_EQ(back.year * 10000 + back.month * 100 + back.day, 20240506);
        EXPECT_EQ(back.hour * 10000 + back.minute * 100 + back.second, 70809);
        const auto file = test::readFileBytes(store.file(mob));
        if (!g726) {
            // The header layout checked here: byte 0 is 2, bytes 2..25 hold a zero-padded 24-byte
            // name, bytes 26..33 the codec name padded to 8, byte 34 is 1 and byte 36 the mode
            // level.
            EXPECT_EQ(file[0], 2);
            EXPECT_EQ(std::memcmp(&file[2], "Velmarico SD Voice\0\0\0\0\0\0", 24), 0);
            EXPECT_EQ(std::memcmp(&file[26],
                                  c.codec == CodecType::Trc ? "TRC\0\0\0\0\0" : "ADPCM2\0\0", 8),
                      0);
            EXPECT_EQ(file[34], 1);
            EXPECT_EQ(file[36], c.level);
        }
        // The audio follows the header unchanged, so the stored bytes from headerBytes on equal
        // e.audio.
        EXPECT_TRUE(std::equal(e.audio.begin(), e.audio.end(), file.begin() + back.headerBytes));
    }
    // checkCard lists what it finds wrong with the card; an empty list means every record written
    // above passed.
    EXPECT_EQ(checkCard(store.dir.path()), std::vector<std::string>{});
}

TEST(PackageWriter, LongG726TracksBecomeChainsOf5040Frames) {
    test::ScopedPorts ports;
    TrackStore store;
    TrackInfo info;
    info.title1 = "Long";
    const int before = RecordTrack(*store.folder, CodecType::Adpcm2, RecordingMode::SP, info,
                                   taggedBlocks(1, 512));
    // 2 * 5040 + 7 frames of 404 bytes each (G.726 SP, 100 ms a frame): two full files of 5040
    // frames and a last file of 7.
    EncodedTrack e = taggedBlocks(2 * 5040 + 7, 404);
    // The 40 ms shortfall shows up only in the first link, which holds the whole track's duration.
    // The later links hold their own frame time: 5040 * 100 = 504000 ms and 7 * 100 = 700 ms.
    e.durationMs = (2 * 5040 + 7) * 100 - 40;
    const int first = RecordTrack(*store.folder, CodecType::G726, RecordingMode::SP, info, e);
    const int after = RecordTrack(*store.folder, CodecType::Adpcm2, RecordingMode::SP, info,
                                  taggedBlocks(1, 512));
    // The chain takes MOBs 2, 3 and 4, so the next recorded track gets 5.
    ASSERT_EQ(before, 1);
    ASSERT_EQ(first, 2);
    ASSERT_EQ(after, 5);

    struct Link {
        int mob, kind, next;
        int32_t bytes;
        uint32_t ms;
    } links[] = {
        {2, 1, 3, 5040 * 404, e.durationMs},
        {3, 2, 4, 5040 * 404, 504000},
        {4, 3, 0, 7 * 404, 700},
    };
    // Kinds 1, 2 and 3 mark the first, middle and last link, and nextMob links 2 to 3 to 4, with 0
    // ending the chain.
    for (const auto& l : links) {
        TrackBasics b;
        store.folder->readBasic(l.mob, b);
        EXPECT_EQ(store.folder->tkm().kindOf(l.mob), l.kind) << l.mob;
        EXPECT_EQ(b.nextMob, static_cast<uint32_t>(l.next)) << l.mob;
        EXPECT_EQ(b.dataBytes, l.bytes) << l.mob;
        EXPECT_EQ(b.durationMs, l.ms) << l.mob;
        EXPECT_EQ(FileSize(store.file(l.mob)), l.bytes);
    }
    // The three-file chain counts as one track, so track number 2 is MOB 5.
    EXPECT_EQ(store.folder->trackCount(), 3);
    EXPECT_EQ(store.folder->numberAt(1), 2);
    EXPECT_EQ(store.folder->numberAt(2), 5);
    EXPECT_EQ(store.folder->partCount(2), 3);
    TrackInfo whole;
    store.folder->readInfo(2, whole);
    // The whole track's fileBytes adds up every link; with no G.726 header that is the full audio
    // size.
    EXPECT_EQ(whole.fileBytes, static_cast<uint32_t>(e.audio.size()));
    EXPECT_EQ(checkCard(store.dir.path()), std::vector<std::string>{});
}

TEST(PackageWriter, ModesOfEachCodec) {
    // Indexed by the numeric codec value 0..5; an empty string means the codec offers none of the
    // four modes.
    const char* expected[] = {"HQ SP LP", "", "SP LP", "HQ SP FQ", "", ""};
    for (int codec = 0; codec <= 5; ++codec) {
        std::string modes;
        for (RecordingMode m :
             {RecordingMode::HQ, RecordingMode::SP, RecordingMode::LP, RecordingMode::FQ})
            if (CodecHasMode(static_cast<CodecType>(codec), m))
                modes += (modes.empty() ? "" : " ") + std::string(modeName(m));
        EXPECT_EQ(modes, expected[codec]) << codec;
    }
}

}  // namespace
}  // namespace pd

namespace pd {
namespace {

// Voice object files go into the archive stored as they are (coded audio does not deflate),
// the management files deflated; both read back byte for byte.
TEST(PackageWriter, ZipStoresVoiceFilesAndDeflatesTheRest) {
    test::TempDir dir;
    const std::string tree = dir / "tree/";
    CreateDirectoryPath(tree + "SD_VOICE/SD_VC001");
    std::vector<unsigned char> voice(20000), records(4096, 0);
    // Multiplying by a prime and shifting gives varied bytes that deflate poorly, like coded
    // audio.
    for (size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<unsigned char>(i * 7919 >> 3);
    test::writeFileBytes(tree + "SD_VOICE/SD_VC001/MOB001.VM1", voice);
    // A lower-case voice file name is also stored uncompressed, so the choice of method does not
    // depend on the name's case.
    test::writeFileBytes(tree + "SD_VOICE/SD_VC001/mob002.vm1", voice);
    test::writeFileBytes(tree + "SD_VOICE/SD_VC001/SD_VOICE.TKM", records);
    std::string error;
    ASSERT_TRUE(ZipTree(tree, dir / "out.zip", &error)) << error;

    int code = 0;
    zip_t* archive = zip_open((dir / "out.zip").c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(archive, nullptr);
    const struct {
        const char* name;
        zip_uint16_t method;
        const std::vector<unsigned char>& bytes;
    } expected[] = {{"SD_VOICE/SD_VC001/MOB001.VM1", ZIP_CM_STORE, voice},
                    {"SD_VOICE/SD_VC001/mob002.vm1", ZIP_CM_STORE, voice},
                    {"SD_VOICE/SD_VC001/SD_VOICE.TKM", ZIP_CM_DEFLATE, records}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        zip_stat_t st;
        ASSERT_EQ(zip_stat(archive, e.name, 0, &st), 0);
        EXPECT_EQ(st.comp_method, e.method);
        std::vector<unsigned char> bytes(st.size);
        zip_file_t* f = zip_fopen(archive, e.name, 0);
        ASSERT_NE(f, nullptr);
        // Reading st.size bytes back shows both methods return the original contents intact.
        EXPECT_EQ(zip_fread(f, bytes.data(), st.size), static_cast<zip_int64_t>(st.size));
        zip_fclose(f);
        EXPECT_EQ(bytes, e.bytes);
    }
    zip_close(archive);
}

}  // namespace
}  // namespace pd
