// SD_VOICE.TKM on disk: record creation byte for byte, decoding with the header check,
// titles, setters, removing tracks, chains, damaged files and write failures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "base/Language.h"
#include "platform/FileAttributes.h"
#include "storage/TkmFile.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

using Bytes = std::vector<unsigned char>;

// Bytes of a voice object file: the 512-byte header naming the codec, then audio.
Bytes voiceFile(const std::string& codecName, size_t audioBytes) {
    // Every audio byte is 0x55 and the header is zeroed first, so only the bytes set below are
    // non-zero, and a codec name shorter than eight bytes ends on a zero.
    Bytes b(512 + audioBytes, 0x55);
    std::fill(b.begin(), b.begin() + 512, 0);
    b[0] = 2;
    const std::string maker = "Velmarico SD Voice";
    std::copy(maker.begin(), maker.end(), b.begin() + 2);
    // The codec name starts at offset 26; for example, "TRC" fills 26 to 28 and leaves 29 zero.
    std::copy(codecName.begin(), codecName.end(), b.begin() + 26);
    b[34] = 1;
    return b;
}

TrackInfo adpcmTrack(RecordingMode mode = RecordingMode::SP) {
    // A one-file ADPCM2 track with a 512-byte header, 1024 audio bytes and one second of sound;
    // tests change single fields from here.
    TrackInfo info;
    info.codec = CodecType::Adpcm2;
    info.mode = mode;
    info.headerBytes = 512;
    info.dataBytes = 1024;
    info.durationMs = 1000;
    return info;
}

// Each test gets its own temporary folder and a TkmFile bound to it. ports records the messages
// the code under test shows, so tests can demand none or exactly the expected ones.
class TkmFileTest : public ::testing::Test {
protected:
    TkmFileTest() { tkm.setFolder(folder()); }

    // Drops the last character of dir.path(); other tests pass path() as it is, so both spellings
    // of the folder are exercised.
    std::string folder() const { return dir.path().substr(0, dir.path().size() - 1); }
    std::string tkmPath() const { return dir / "SD_VOICE.TKM"; }
    std::string voicePath(int n) const {
        char name[16];
        // Numbers are padded to three digits, so 7 gives MOB007.VM1; even MOB999.VM1 fits the 16
        // bytes with its terminator.
        std::snprintf(name, sizeof name, "MOB%03d.VM1", n);
        return dir / name;
    }
    void writeVoice(int n, const std::string& codecName, size_t audioBytes = 1024) {
        test::writeFileBytes(voicePath(n), voiceFile(codecName, audioBytes));
    }
    Bytes tkmBytes() const { return test::readFileBytes(tkmPath()); }
    // Creates single-file tracks with these numbers (voice object files included).
    void makeTracks(std::initializer_list<int> numbers) {
        for (int n : numbers) {
            // The voice file is written before its record, so later header checks find an ADPCM2
            // name.
            writeVoice(n, "ADPCM2");
            tkm.createRecord(n, adpcmTrack());
        }
    }
    void chain(int n, TrackKind kind, int next) {
        // setFlags replaces the whole flag word, so this also clears any lock. Flags 0x0101 read
        // back as kind 1 and locked, which shows the lock shares the word with the kind.
        tkm.setFlags(n, static_cast<uint16_t>(kind));
        tkm.setLink(n, next);
    }

    test::ScopedPorts ports;
    test::TempDir dir;
    TkmFile tkm;
};

void put16(Bytes& r, size_t at, uint16_t v) {
    // Values are stored big-endian at the given offset, the byte order the record tests read back
    // with ReadBE16 and ReadBE32.
    WriteBE16(&r[at], v);
}
void put32(Bytes& r, size_t at, uint32_t v) {
    WriteBE32(&r[at], v);
}
void putText(Bytes& r, size_t at, const std::string& s) {
    std::copy(s.begin(), s.end(), r.begin() + at);
}

TEST_F(TkmFileTest, CreateRecordWritesEveryFieldByteForByte) {
    TrackInfo info = adpcmTrack(RecordingMode::SP);
    info.durationMs = 61000;
    info.dataBytes = 7680;
    info.title1 = "Kana";
    info.title2 = "Title";
    info.year = 2024, info.month = 3, info.day = 15, info.hour = 9, info.minute = 5,
    info.second = 59;
    info.locked = 1;  // the lock is not part of a new record
    info.nextMob = 9;
    // Record 7 lands at offset 6 * 1024, so creating it in an absent file also writes six all-zero
    // records in front.
    tkm.createRecord(7, info);

    Bytes expected(1024, 0);
    putText(expected, 0, "M4");
    put16(expected, 2, 7);
    put32(expected, 8, 1024);
    put32(expected, 12, 61000);
    expected[17] = 15, expected[18] = 1, expected[19] = 0x04;
    put32(expected, 20, 0x8045);
    put16(expected, 36, 1);
    put32(expected, 40, 512);
    put16(expected, 54, 16);
    put32(expected, 60, 512);
    put32(expected, 64, 7680);
    // Date fields are BCD, two digits per byte: 2024 becomes 0x20 0x24 and 59 seconds becomes
    // 0x59.
    const Bytes date = {0x20, 0x24, 0x03, 0x15, 0x09, 0x05, 0x59};
    std::copy(date.begin(), date.end(), expected.begin() + 81);
    // The title area starts at 256: a 0x01 byte, "Kana", two zero bytes, another 0x01 and "Title",
    // 13 bytes in all.
    putText(expected, 256,
            std::string("\x01"
                        "Kana\0\0\x01"
                        "Title",
                        13));
    // The second half of each record starts with its own "M5" marker at 512.
    putText(expected, 512, "M5");

    Bytes file = tkmBytes();
    // The file grows to exactly seven records, and the six in front of record 7 must be zero.
    ASSERT_EQ(file.size(), 7u * 1024);
    EXPECT_EQ(Bytes(file.begin() + 6 * 1024, file.end()), expected);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 6 * 1024), Bytes(6 * 1024, 0));
    EXPECT_TRUE(tkm.isLoaded());
    EXPECT_EQ(tkm.imageSize(), 7u * 1024);
    // After writing, TkmFile leaves SD_VOICE.TKM read-only again.
    EXPECT_TRUE(IsReadOnly(tkmPath()));
    EXPECT_TRUE(ports.messages.shown.empty());
}

TEST_F(TkmFileTest, CreateG726RecordInTheSecondTitleOnlyForm) {
    // With language 2 and G.726 the record keeps the second-title-only form, and the second
    // character set becomes 131.
    setLanguageCode(2);
    TrackInfo info;
    info.codec = CodecType::G726;
    info.mode = RecordingMode::LP;
    info.dataBytes = 4284;
    info.durationMs = 2100;
    info.title1 = "ignored";
    info.title2 = "Yomi";
    info.titleForm = 2;
    tkm.createRecord(2, info);

    Bytes expected(1024, 0);
    putText(expected, 0, "M4");
    put16(expected, 2, 2);
    put32(expected, 8, 1024);
    put32(expected, 12, 2100);
    expected[17] = 8, expected[18] = 16, expected[19] = 0x80;
    put16(expected, 36, 2);
    put16(expected, 38, 131);
    put32(expected, 40, 512);
    put16(expected, 54, 16);
    put32(expected, 64, 4284);
    // 4284 data bytes at 204 bytes a frame make 21 frames: one cluster of 20 frames and one of 1,
    // at 72 and 74. The second half repeats them as 4080 and 204 bytes, and 21 frames at 100 ms
    // give the 2100 ms duration.
    put32(expected, 68, 2);
    put16(expected, 72, 20);
    put16(expected, 74, 1);
    put16(expected, 76, 20);
    put16(expected, 78, 2000);
    // Only the second title is stored: a zero byte where the first title would start, then 0x01
    // and "Yomi".
    putText(expected, 256,
            std::string("\0\x01"
                        "Yomi",
                        6));
    putText(expected, 512, "M5");
    put32(expected, 516, 2);
    put16(expected, 520, 4080);
    put16(expected, 522, 204);

    Bytes file = tkmBytes();
    ASSERT_EQ(file.size(), 2048u);
    EXPECT_EQ(Bytes(file.begin() + 1024, file.end()), expected);

    TrackInfo read = tkm.readInfo(2);
    EXPECT_EQ(read.codec, CodecType::G726);
    EXPECT_EQ(read.mode, RecordingMode::LP);
    EXPECT_EQ(read.dataBytes, 4284);
    EXPECT_EQ(read.headerBytes, 0u);
    // The first title given to createRecord is dropped in this form and reads back empty.
    EXPECT_EQ(read.title1, "");
    EXPECT_EQ(read.title2, "Yomi");
    EXPECT_EQ(read.titleForm, 2);
}

// The second-title-only form survives only with language 2 and G.726; every other case reads back
// form 1 with the first title kept. The first character set follows the language code, and the
// second is 131 for language 2, 0 otherwise.
TEST_F(TkmFileTest, TitleFormDependsOnLanguageCodecAndForm) {
    struct Case {
        int language;
        CodecType codec;
        int titleForm;
        int readForm;
        std::string first;
        uint16_t charset1, charset2;
    } cases[] = {
        {2, CodecType::G726, 2, 2, "", 2, 131},        {2, CodecType::G726, 1, 1, "First", 2, 131},
        {2, CodecType::Adpcm2, 2, 1, "First", 2, 131}, {1, CodecType::G726, 2, 1, "First", 1, 0},
        {3, CodecType::Trc, 1, 1, "First", 3, 0},
    };
    int n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        // The language in force when createRecord runs decides the character sets written, so it
        // is set before each record.
        setLanguageCode(c.language);
        TrackInfo info = adpcmTrack();
        info.codec = c.codec;
        info.title1 = "First";
        info.title2 = "Second";
        info.titleForm = c.titleForm;
        tkm.createRecord(n, info);
        TrackInfo read = tkm.readInfo(n);
        EXPECT_EQ(read.titleForm, c.readForm);
        EXPECT_EQ(read.title1, c.first);
        EXPECT_EQ(read.title2, "Second");
        auto r = tkm.record(n);
        EXPECT_EQ(ReadBE16(&r[36]), c.charset1);
        EXPECT_EQ(ReadBE16(&r[38]), c.charset2);
        ++n;
    }
}

TEST_F(TkmFileTest, CreatingRecordFiveInAnEmptyFileFillsTheGapWithZeros) {
    // An empty SD_VOICE.TKM already exists, so records 1 to 4 must be filled in as zeros rather
    // than left out.
    test::writeFileBytes(tkmPath(), {});
    tkm.createRecord(5, adpcmTrack());
    Bytes file = tkmBytes();
    ASSERT_EQ(file.size(), 5u * 1024);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4 * 1024), Bytes(4 * 1024, 0));
    EXPECT_EQ(file[4 * 1024], 'M');
    // An all-zero record decodes with an unknown codec.
    EXPECT_EQ(tkm.readInfo(3).codec, CodecType::Unknown);
    EXPECT_EQ(tkm.durationOf(5), 1000u);
}

// Byte 19 of the record decides codec and mode unless the voice file header names something other
// than exactly ADPCM2 or TRC. In that case the codec is Unknown and headerCheck returns 1, while
// the mode still comes from byte 19. A missing voice file counts as passing.
TEST_F(TkmFileTest, DecodingAsksTheVoiceObjectFileHeader) {
    struct Case {
        const char* header;  // nullptr: no voice object file
        uint8_t variant;     // offset 19
        CodecType codec;
        RecordingMode mode;
    } cases[] = {
        {"ADPCM2", 0x08, CodecType::Adpcm2, RecordingMode::HQ},
        {"ADPCM1", 0x08, CodecType::Unknown, RecordingMode::HQ},
        {nullptr, 0x04, CodecType::Adpcm2, RecordingMode::SP},
        {"TRC", 0x24, CodecType::Trc, RecordingMode::FQ},     // "TRC" and zeros up to offset 33
        {"TRC", 0x00, CodecType::Adpcm2, RecordingMode::LP},  // either name passes
        {"ADPCM2", 0x20, CodecType::Trc, RecordingMode::SP},
        {"TRCX", 0x28, CodecType::Unknown, RecordingMode::HQ},
        {"ADPCM", 0x08, CodecType::Unknown, RecordingMode::HQ},
        {"", 0x08, CodecType::Unknown, RecordingMode::HQ},
    };
    int n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header ? c.header : "(missing)");
        TrackInfo info = adpcmTrack();
        tkm.createRecord(n, info);
        if (c.header) writeVoice(n, c.header);
        auto r = tkm.record(n);
        r[19] = c.variant;
        // The changed record is written back, and load() rereads the image before decoding.
        tkm.writeRecord(n, r.data());
        tkm.load();
        TrackInfo read = tkm.readInfo(n);
        EXPECT_EQ(read.codec, c.codec);
        EXPECT_EQ(read.mode, c.mode);
        EXPECT_EQ(tkm.headerCheck(n), c.codec == CodecType::Unknown ? 1 : 0);
        // readBasic must agree with readInfo on codec and mode.
        TrackBasics basics = tkm.readBasic(n);
        EXPECT_EQ(basics.codec, c.codec);
        EXPECT_EQ(basics.mode, c.mode);
        ++n;
    }
    EXPECT_TRUE(ports.messages.shown.empty());
}

TEST_F(TkmFileTest, HeaderCheckNameBoundaries) {
    // ADPCM2 fills offsets 26 to 31, and its terminating zero at 32 is compared; a byte after that
    // no longer matters.
    Bytes adpcm2Tail = voiceFile("ADPCM2", 0);
    adpcm2Tail[33] = 'Z';  // after the compared zero
    test::writeFileBytes(voicePath(1), adpcm2Tail);
    test::writeFileBytes(voicePath(2), Bytes(30, 0));  // header too short: the name reads empty
    // The file stops right after "TRC", so the missing terminator is read as the end of the name
    // and the check passes.
    Bytes shortName(29, 0);
    shortName[26] = 'T', shortName[27] = 'R', shortName[28] = 'C';  // ends before its zero
    test::writeFileBytes(voicePath(3), shortName);
    EXPECT_EQ(tkm.headerCheck(1), 0);
    EXPECT_EQ(tkm.headerCheck(2), 1);
    EXPECT_EQ(tkm.headerCheck(3), 0);
    EXPECT_EQ(tkm.headerCheck(4), 0);  // missing
    EXPECT_TRUE(ports.messages.shown.empty());
}

TEST_F(TkmFileTest, HeaderReadErrorReportsAndPasses) {
    ASSERT_EQ(::mkdir(voicePath(6).c_str(), 0755), 0);  // opens, but reading fails
    // The read error shows MSG10045, yet the check still passes, so an unreadable file does not
    // make the codec Unknown.
    EXPECT_EQ(tkm.headerCheck(6), 0);
    EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{"MSG10045"});
    EXPECT_EQ(tkm.headerCheck(6), 0);  // cached: asked once
    EXPECT_EQ(ports.messages.shown.size(), 1u);
}

TEST_F(TkmFileTest, HeaderCheckIsCachedUntilTheFileIsReadAgain) {
    makeTracks({1, 2});
    // The first readInfo checks the header and keeps the result, so rewriting only the voice file
    // changes nothing yet.
    EXPECT_EQ(tkm.readInfo(1).codec, CodecType::Adpcm2);
    writeVoice(1, "ADPCM1");
    EXPECT_EQ(tkm.readInfo(1).codec, CodecType::Adpcm2);  // cached
    // load() drops the cache, so the new ADPCM1 name now makes the codec Unknown.
    tkm.load();
    EXPECT_EQ(tkm.readInfo(1).codec, CodecType::Unknown);

    // createRecord reloads the image, which clears the cache too.
    writeVoice(1, "ADPCM2");
    EXPECT_EQ(tkm.readInfo(1).codec, CodecType::Unknown);
    tkm.createRecord(3, adpcmTrack());
    EXPECT_EQ(tkm.readInfo(1).codec, CodecType::Adpcm2);

    // A fresh object reads the file when first asked.
    TkmFile other;
    other.setFolder(folder());
    // A new TkmFile reads nothing until a query needs it; readInfo loads the image on demand.
    EXPECT_FALSE(other.isLoaded());
    EXPECT_EQ(other.readInfo(2).codec, CodecType::Adpcm2);
    EXPECT_TRUE(other.isLoaded());
}

TEST_F(TkmFileTest, ReadInfoDecodesEveryField) {
    // The voice file is 512 header bytes plus 2000 audio bytes, 2512 in all.
    writeVoice(4, "TRC", 2000);
    TrackInfo info = adpcmTrack();
    info.codec = CodecType::Trc;
    info.mode = RecordingMode::HQ;
    info.durationMs = 123456;
    info.dataBytes = 2000;
    info.title1 = "\x82\xa0";  // CP932 bytes stay as they are
    info.title2 = "Morning call";
    info.year = 2003, info.month = 11, info.day = 2, info.hour = 17, info.minute = 40;
    tkm.createRecord(4, info);
    // Lock and link are set after creation, because createRecord leaves the lock out of a new
    // record.
    tkm.setLock(4, true);
    tkm.setLink(4, 0);

    TrackInfo read = tkm.readInfo(4);
    EXPECT_EQ(read.durationMs, 123456u);
    EXPECT_EQ(read.headerBytes, 512u);
    EXPECT_EQ(read.nextMob, 0u);
    EXPECT_EQ(read.codec, CodecType::Trc);
    EXPECT_EQ(read.mode, RecordingMode::HQ);
    EXPECT_EQ(read.dataBytes, 2000);
    EXPECT_EQ(read.title1, "\x82\xa0");
    EXPECT_EQ(read.title2, "Morning call");
    EXPECT_EQ(read.titleForm, 1);
    EXPECT_EQ(read.year, 2003);
    EXPECT_EQ(read.month, 11);
    EXPECT_EQ(read.day, 2);
    EXPECT_EQ(read.hour, 17);
    EXPECT_EQ(read.minute, 40);
    // Seconds were never set, so they read 0.
    EXPECT_EQ(read.second, 0);
    EXPECT_EQ(read.locked, 1u);
    // fileBytes is the size of the voice file on disk, 2512, not the 2000 data bytes from the
    // record.
    EXPECT_EQ(read.fileBytes, 2512u);
    EXPECT_EQ(read.folderName, "");
}

TEST_F(TkmFileTest, DatesAndTheZeroDate) {
    makeTracks({1});
    // 1998 is stored as 0x19 0x98; each date field is one BCD byte from offset 81 on.
    tkm.setDate(1, 1998, 7, 4, 12, 30, 45);
    auto r = tkm.record(1);
    EXPECT_EQ(Bytes(r.begin() + 81, r.begin() + 88),
              (Bytes{0x19, 0x98, 0x07, 0x04, 0x12, 0x30, 0x45}));
    int y, mo, d, h, mi, s;
    tkm.date(1, y, mo, d, h, mi, s);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}), (std::vector<int>{1998, 7, 4, 12, 30, 45}));

    // Byte 81 zero: 0-0-0 0:0:0 even when the other bytes hold values.
    r[81] = 0;
    // The record is written back and reloaded, so both date() and readInfo decode the changed
    // bytes.
    tkm.writeRecord(1, r.data());
    tkm.load();
    tkm.date(1, y, mo, d, h, mi, s);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}), (std::vector<int>(6, 0)));
    TrackInfo read = tkm.readInfo(1);
    EXPECT_EQ(read.year + read.month + read.day + read.hour + read.minute + read.second, 0);
}

TEST_F(TkmFileTest, SettersChangeOneRecordOnDiskAndInMemory) {
    makeTracks({1, 2, 3});
    // Three records let changes to record 2 be checked against untouched neighbours on both sides.
    Bytes before = tkmBytes();

    // Setters return 1 for a number in range and 0 otherwise.
    EXPECT_EQ(tkm.setFlags(2, 0x0101), 1);
    EXPECT_EQ(tkm.setLink(2, 3), 1);
    EXPECT_EQ(tkm.setDuration(2, 4242), 1);
    // The first size lands at offset 60, and the last replaces the duration at 12, so 5555
    // overrides the 4242 set just before.
    tkm.setSizes(2, 0, 9999, 5555);
    tkm.setDataBytes(2, 8888);

    Bytes after = tkmBytes();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 1024),
              Bytes(before.begin(), before.begin() + 1024));
    // Records 1 and 3 must stay byte-identical to before.
    EXPECT_EQ(Bytes(after.begin() + 2048, after.end()), Bytes(before.begin() + 2048, before.end()));
    EXPECT_EQ(ReadBE16(&after[1024 + 4]), 0x0101);
    EXPECT_EQ(ReadBE16(&after[1024 + 6]), 3);
    EXPECT_EQ(ReadBE32(&after[1024 + 12]), 5555u);
    EXPECT_EQ(ReadBE32(&after[1024 + 60]), 0u);
    EXPECT_EQ(ReadBE32(&after[1024 + 64]), 8888u);

    EXPECT_EQ(tkm.kindOf(2), 1);
    EXPECT_EQ(tkm.isLocked(2), 1);
    EXPECT_EQ(tkm.link(2), 3);
    EXPECT_EQ(tkm.durationOf(2), 5555u);

    // Clearing the lock keeps the kind, and locking again restores the on-disk flags to 0x0101.
    tkm.setLock(2, false);
    EXPECT_EQ(tkm.isLocked(2), 0);
    EXPECT_EQ(tkm.kindOf(2), 1);
    tkm.setLock(2, true);
    EXPECT_EQ(ReadBE16(&tkmBytes()[1024 + 4]), 0x0101);

    // Out of range numbers: nothing is read or written.
    EXPECT_EQ(tkm.setFlags(0, 1), 0);
    EXPECT_EQ(tkm.setLink(1000, 1), 0);
    EXPECT_EQ(tkm.durationOf(1000), 0u);
    EXPECT_EQ(tkm.durationOf(0), 0u);
    // No record 1000 was created, so the file stays at three records.
    EXPECT_EQ(tkmBytes().size(), 3u * 1024);
    EXPECT_TRUE(ports.messages.shown.empty());
}

TEST_F(TkmFileTest, SetG726LayoutSetsClustersAndDuration) {
    TrackInfo info;
    info.codec = CodecType::G726;
    info.mode = RecordingMode::LP;
    // 9180 bytes at 204 a frame make 45 frames, so createRecord writes three clusters of 20, 20
    // and 5 frames.
    info.dataBytes = 9180;
    tkm.createRecord(1, info);
    auto r = tkm.record(1);
    EXPECT_EQ(ReadBE32(&r[68]), 3u);

    // Laying out 4284 bytes instead gives two clusters of 20 frames and 1 frame. The old third
    // entry at 524 must be cleared, and the duration becomes 21 frames * 100 ms = 2100.
    tkm.setG726Layout(1, RecordingMode::LP, 4284);
    r = tkm.record(1);
    EXPECT_EQ(ReadBE32(&r[68]), 2u);
    EXPECT_EQ(ReadBE32(&r[516]), 2u);
    EXPECT_EQ(ReadBE16(&r[72]), 20);
    EXPECT_EQ(ReadBE16(&r[74]), 1);
    EXPECT_EQ(ReadBE16(&r[520]), 4080);
    EXPECT_EQ(ReadBE16(&r[522]), 204);
    EXPECT_EQ(ReadBE16(&r[524]), 0);  // the old third entry is gone
    EXPECT_EQ(ReadBE32(&r[12]), 2100u);
    EXPECT_EQ(ReadBE32(&r[64]), 9180u);  // the writer's data bytes stay
    // readInfo takes data bytes from the cluster table, 20 * 204 + 204 = 4284, while offset 64
    // keeps the 9180 written at creation.
    EXPECT_EQ(tkm.readInfo(1).dataBytes, 4284);
    EXPECT_EQ(tkm.record(1), r);
    // The file holds record 1 only, so the whole file equals the record in memory.
    EXPECT_EQ(Bytes(tkmBytes()), Bytes(r.begin(), r.end()));

    // (D / F) * 100: partial frames do not count.
    tkm.setG726Layout(1, RecordingMode::SP, 404 * 7 + 100);
    // In SP a frame is 404 bytes: 2928 bytes make 7 whole frames, and the 100 left over add
    // nothing, giving 700 ms.
    EXPECT_EQ(tkm.durationOf(1), 700u);
}

TEST_F(TkmFileTest, SetTitleKeepsTheOtherTitleAndCutsTheSecond) {
    makeTracks({1});
    tkm.setTitle(1, "0123456789", 1);
    // which is 1 for the first title and 0 for the second; the 300-byte second title is stored cut
    // to 240 bytes.
    tkm.setTitle(1, std::string(300, 'x'), 0);
    TrackInfo read = tkm.readInfo(1);
    EXPECT_EQ(read.title1, "0123456789");
    EXPECT_EQ(read.title2, std::string(240, 'x'));
    auto r = tkm.record(1);
    // 0x01 sits at 256 and the ten characters at 257 to 266, with zeros at 267 and 268. Then comes
    // 0x01 at 269 and the second title from 270, whose last kept byte at 509 is followed by a zero
    // at 510.
    EXPECT_EQ(r[256], 0x01);
    EXPECT_EQ(r[256 + 11], 0x00);
    EXPECT_EQ(r[256 + 12], 0x00);
    EXPECT_EQ(r[256 + 13], 0x01);
    EXPECT_EQ(r[256 + 14 + 239], 'x');
    EXPECT_EQ(r[256 + 14 + 240], 0);

    // Setting the first title again keeps the (already cut) second one.
    tkm.setTitle(1, "abc", 1);
    read = tkm.readInfo(1);
    EXPECT_EQ(read.title1, "abc");
    EXPECT_EQ(read.title2, std::string(240, 'x'));
}

// Setting the first title writes the character set at 36: 2 for language 2, 1 for languages 1 and
// 5. Setting the second title writes 131 at 38 for language 2 and 0 otherwise.
TEST_F(TkmFileTest, SetTitleCharacterSets) {
    struct Case {
        int language;
        int which;
        size_t offset;
        uint16_t value;
    } cases[] = {{2, 1, 36, 2},   {1, 1, 36, 1}, {5, 1, 36, 1},
                 {2, 0, 38, 131}, {1, 0, 38, 0}, {5, 0, 38, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.language << "/" << c.which);
        setLanguageCode(4);  // created with character sets 4 and 0
        tkm.createRecord(1, adpcmTrack());
        auto r = tkm.record(1);
        // 77 marks the second character set, so the test can tell whether setting the first title
        // touched it.
        WriteBE16(&r[38], 77);
        tkm.writeRecord(1, r.data());
        tkm.load();
        setLanguageCode(c.language);
        tkm.setTitle(1, "t", c.which);
        r = tkm.record(1);
        EXPECT_EQ(ReadBE16(&r[c.offset]), c.value);
        // The other title's character set is left alone.
        EXPECT_EQ(ReadBE16(&r[c.which == 1 ? 38 : 36]), c.which == 1 ? 77 : 4);
    }
}

TEST_F(TkmFileTest, SetTitleTurnsTheSecondTitleOnlyFormIntoTheNormalForm) {
    setLanguageCode(2);
    TrackInfo info;
    info.codec = CodecType::G726;
    info.mode = RecordingMode::SP;
    info.title2 = "Yomi";
    info.titleForm = 2;
    tkm.createRecord(1, info);
    // Giving a first title to a record in the second-title-only form switches it to form 1 and
    // keeps the second title.
    tkm.setTitle(1, "Kana", 1);
    TrackInfo read = tkm.readInfo(1);
    EXPECT_EQ(read.titleForm, 1);
    EXPECT_EQ(read.title1, "Kana");
    EXPECT_EQ(read.title2, "Yomi");
}

struct RemoveCase {
    const char* name;
    std::vector<int> tracks;
    int remove;
    // follow is false in every case below, so only the named record is freed.
    bool follow;
    // Expected size of SD_VOICE.TKM after the removal.
    size_t fileBytes;
};

TEST_F(TkmFileTest, RemoveTrackCutsTheTrailingFreeRecords) {
    const RemoveCase cases[] = {
        {"only track", {1}, 1, false, 0},
        {"last of three", {1, 2, 3}, 3, false, 2048},
        {"middle of three", {1, 2, 3}, 2, false, 3072},
        {"first of three", {1, 2, 3}, 1, false, 3072},
        {"second of four", {1, 2, 3, 4}, 2, false, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        TkmFile file;
        file.setFolder(folder.path());
        for (int n : c.tracks) file.createRecord(n, adpcmTrack());
        // A lock and a link are set first, so removal must clear both.
        file.setLock(c.remove, true);
        file.setLink(c.remove, 2);
        EXPECT_EQ(file.removeTrack(c.remove, c.follow), 1);
        // Free records at the end are cut from the file: removing 3 of three leaves 2048 bytes and
        // removing the only track leaves 0, while a freed record in the middle keeps its place.
        EXPECT_EQ(test::readFileBytes(folder / "SD_VOICE.TKM").size(), c.fileBytes);
        EXPECT_EQ(file.imageSize(), c.tracks.size() * 1024);  // the image keeps its length
        // A freed record reads as kind 4 with no lock and no link.
        EXPECT_EQ(file.kindOf(c.remove), 4);
        EXPECT_EQ(file.isLocked(c.remove), 0);
        EXPECT_EQ(file.link(c.remove), 0);
        EXPECT_TRUE(IsReadOnly(folder / "SD_VOICE.TKM"));
    }

    // A free record before the removed last one goes with it.
    makeTracks({1, 2, 3});
    // Flag value 5 counts as free, so removing 3 leaves records 2 and 3 both free at the tail, and
    // the file is cut back to record 1.
    tkm.setFlags(2, 5);
    EXPECT_EQ(tkm.removeTrack(3, false), 1);
    EXPECT_EQ(tkmBytes().size(), 1024u);
    EXPECT_TRUE(ports.messages.shown.empty());
}

// A new record is not read back from the disk: the image must still be what a fresh load
// reads, also after a removal cut free records off the file but not off the image.
TEST_F(TkmFileTest, CreatedRecordLeavesTheImageAsALoadWouldReadIt) {
    struct Case {
        const char* name;
        std::vector<int> before;
        int removed;  // 0: none
        int created;
    } cases[] = {
        {"into an empty file", {}, 0, 3},
        {"after the last", {1, 2}, 0, 3},
        {"into a hole", {1, 3}, 0, 2},
        {"after a cut tail, inside the old image", {1, 2, 3, 4}, 4, 3},
        {"after a cut tail, past the old image", {1, 2, 3}, 3, 5},
        {"after a cut tail, where it was cut", {1, 2, 3}, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        TkmFile file;
        file.setFolder(folder.path());
        for (int n : c.before) file.createRecord(n, adpcmTrack());
        if (c.removed) file.removeTrack(c.removed, false);
        // Removing the last record as well cuts the tail even when the first removal was in the
        // middle. For example, {1, 2, 3} with 2 and then 3 removed leaves a 1024-byte file, while
        // the image keeps 3072.
        if (c.removed && c.removed < static_cast<int>(c.before.size()))
            file.removeTrack(static_cast<int>(c.before.size()), false);
        file.createRecord(c.created, adpcmTrack(RecordingMode::LP));
        TkmFile reread;
        reread.setFolder(folder.path());
        reread.load();
        ASSERT_EQ(file.imageSize(), reread.imageSize());
        // Numbers past either image must read as zero records in both.
        for (int n = 1; n <= 6; ++n) EXPECT_EQ(file.record(n), reread.record(n)) << n;
    }
}

TEST_F(TkmFileTest, RemoveTrackFollowsTheChain) {
    makeTracks({1, 2, 3, 4});
    // The chain 1 -> 4 -> 3 is not in numeric order and leaves 2 outside it.
    chain(1, TrackKind::First, 4);
    chain(4, TrackKind::Middle, 3);
    chain(3, TrackKind::Last, 0);
    EXPECT_EQ(tkm.removeTrack(1, true), 1);
    for (int n : {1, 3, 4}) EXPECT_EQ(tkm.kindOf(n), 4) << n;
    EXPECT_EQ(tkm.kindOf(2), 0);
    // Records 3 and 4 are free at the tail and cut away, while free record 1 stays in front of
    // record 2, which is in use.
    EXPECT_EQ(tkmBytes().size(), 2048u);

    // Without follow only the first record is freed.
    makeTracks({5, 6});
    chain(5, TrackKind::First, 6);
    chain(6, TrackKind::Last, 0);
    EXPECT_EQ(tkm.removeTrack(5, false), 1);
    // Record 6 keeps kind 3 even though its chain head is gone, and since it is in use the file
    // keeps six records.
    EXPECT_EQ(tkm.kindOf(6), 3);
    EXPECT_EQ(tkmBytes().size(), 6u * 1024);
}

TEST_F(TkmFileTest, LoopingChainsTerminate) {
    makeTracks({1, 2, 3});
    // 1 and 2 link to each other and 3 links to itself; chainBytes returns 0 for a loop instead of
    // walking forever.
    chain(1, TrackKind::First, 2);
    chain(2, TrackKind::Middle, 1);
    chain(3, TrackKind::First, 3);
    EXPECT_EQ(tkm.chainBytes(1), 0u);
    EXPECT_EQ(tkm.chainBytes(3), 0u);
    EXPECT_EQ(tkm.readInfo(1).fileBytes, 0u);
    // Removing frees each record once; the cleared links end the walk.
    EXPECT_EQ(tkm.removeTrack(1, true), 1);
    EXPECT_EQ(tkm.kindOf(1), 4);
    EXPECT_EQ(tkm.kindOf(2), 4);
    EXPECT_EQ(tkm.removeTrack(3, true), 1);
    // After both removals every record is free, so the whole file is cut to 0 bytes.
    EXPECT_EQ(tkmBytes().size(), 0u);
}

TEST_F(TkmFileTest, ChainBytesAddsTheFilesOfTheChain) {
    // 5 -> 9 -> 2, as in the store (not in numeric order).
    for (int n : {5, 9, 2, 7}) tkm.createRecord(n, adpcmTrack());
    writeVoice(5, "ADPCM2", 100);
    writeVoice(9, "ADPCM2", 200);
    writeVoice(2, "ADPCM2", 300);
    chain(5, TrackKind::First, 9);
    chain(9, TrackKind::Middle, 2);
    chain(2, TrackKind::Last, 0);
    // Along 5 -> 9 -> 2 the files are 612 + 712 + 812 = 2136 bytes, three 512-byte headers plus
    // 600 audio bytes; starting at 9 counts only 9 and 2.
    EXPECT_EQ(tkm.chainBytes(5), 3u * 512 + 600);
    EXPECT_EQ(tkm.readInfo(5).fileBytes, 3u * 512 + 600);
    EXPECT_EQ(tkm.chainBytes(9), 2u * 512 + 500);

    struct Case {
        const char* name;
        TrackKind kind;
        int link;
        uint32_t bytes;
    } cases[] = {
        {"single with a stray link", TrackKind::Single, 9, 612},
        {"last with a stray link", TrackKind::Last, 9, 612},
        {"first without a link", TrackKind::First, 0, 612},
        {"linked file missing", TrackKind::First, 7, 0},
        {"link beyond 999", TrackKind::First, 1000, 0},
        {"link 65535", TrackKind::Middle, 65535, 0},
        {"kind 6", static_cast<TrackKind>(6), 9, 612},
        {"kind 7", static_cast<TrackKind>(7), 9, 612},
        {"free", TrackKind::FreeBelow, 9, 612},
    };
    // Record 1's file is 612 bytes. Single, Last, free and kinds 6 and 7 ignore a link, and a
    // First with link 0 counts its own file alone. A link to a missing file or above 999 makes the
    // whole result 0.
    writeVoice(1, "ADPCM2", 100);
    tkm.createRecord(1, adpcmTrack());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chain(1, c.kind, c.link);
        EXPECT_EQ(tkm.chainBytes(1), c.bytes);
    }
    EXPECT_EQ(tkm.chainBytes(8), 0u);  // no voice object file
    // Number 0 is out of range and gives 0.
    EXPECT_EQ(tkm.chainBytes(0), 0u);
}

TEST_F(TkmFileTest, ALongChainIsFollowedTo999Links) {
    // 999 files: 1 -> 2 -> ... -> 999 (the longest chain the store can hold), then a loop.
    std::vector<unsigned char> image(999 * 1024, 0);
    // Each record n links to n + 1 and each voice file is one byte, so a complete walk counts 999
    // bytes.
    for (int n = 1; n <= 999; ++n) {
        unsigned char* r = &image[(n - 1) * 1024];
        WriteBE16(r + 4, n == 999 ? 3 : (n == 1 ? 1 : 2));
        WriteBE16(r + 6, n == 999 ? 0 : n + 1);
        test::writeFileBytes(voicePath(n), Bytes(1, 0));
    }
    test::writeFileBytes(tkmPath(), image);
    EXPECT_EQ(tkm.chainBytes(1), 999u);
    // A loop back to the start after 999 files runs past the limit.
    WriteBE16(&image[998 * 1024 + 4], 2);
    WriteBE16(&image[998 * 1024 + 6], 1);
    test::writeFileBytes(tkmPath(), image);
    // The file was rewritten behind the object, so the image must be reloaded before the next
    // walk.
    tkm.load();
    EXPECT_EQ(tkm.chainBytes(1), 0u);
}

TEST_F(TkmFileTest, TruncatedAndMissingFilesReadSafely) {
    // Nothing on disk: no records, nothing shown, still unloaded.
    EXPECT_FALSE(tkm.exists());
    // Queries on a missing file return empty values, load nothing and show nothing.
    EXPECT_EQ(tkm.readInfo(1).codec, CodecType::Unknown);
    EXPECT_EQ(tkm.link(1), 0);
    EXPECT_FALSE(tkm.isLoaded());
    EXPECT_EQ(tkm.removeTrack(1, true), 1);  // the free record is written
    EXPECT_TRUE(tkm.exists());

    // A last record of 74 bytes reads those bytes and zeros after them.
    Bytes image(1024 + 74, 0);
    // Flags 0x0103 read back below as locked, and 77 is a link to a number with no record.
    WriteBE16(&image[1024 + 4], 0x0103);
    WriteBE16(&image[1024 + 6], 77);
    WriteBE32(&image[1024 + 12], 3000);
    image[1024 + 17] = 8;
    image[1024 + 18] = 16;
    WriteBE32(&image[1024 + 68], 2);   // two clusters
    WriteBE16(&image[1024 + 72], 20);  // the last cluster's frames lie beyond the end
    test::writeFileBytes(tkmPath(), image);
    tkm.load();
    // The image takes the file's 1098 bytes as they are, not rounded up to whole records.
    EXPECT_EQ(tkm.imageSize(), 1098u);
    TrackInfo read = tkm.readInfo(2);
    EXPECT_EQ(read.durationMs, 3000u);
    EXPECT_EQ(read.nextMob, 77u);
    EXPECT_EQ(read.codec, CodecType::G726);
    // With two clusters, the first cluster's 20 frames at offset 72 are read. The second count
    // lies past the 74 bytes and reads as zero, so data bytes are 20 * 204 = 4080.
    EXPECT_EQ(read.dataBytes, 20 * 204);
    EXPECT_EQ(read.locked, 1u);
    EXPECT_EQ(read.title1, "");
    auto r = tkm.record(2);
    EXPECT_EQ(Bytes(r.begin() + 74, r.end()), Bytes(950, 0));
    // Record 3 lies wholly beyond the file and reads as all zeros.
    EXPECT_EQ(tkm.record(3), (std::array<uint8_t, 1024>{}));

    // Changing the short record completes it in memory and on disk.
    tkm.setDuration(2, 4000);
    // Writing to the short record pads it to a full 1024 bytes, both in the image and in the file.
    EXPECT_EQ(tkm.imageSize(), 2048u);
    EXPECT_EQ(tkmBytes().size(), 2048u);
    EXPECT_EQ(tkm.link(2), 77);

    // Removing with a short last record in use keeps the file.
    Bytes shortTail(1024 + 10, 0);
    // Record 2 is only 10 zero bytes, kind 0 and so in use, which keeps the file from being cut
    // when record 1 is freed.
    test::writeFileBytes(tkmPath(), shortTail);
    tkm.load();
    EXPECT_EQ(tkm.removeTrack(1, false), 1);
    EXPECT_EQ(tkmBytes().size(), 1034u);
}

TEST_F(TkmFileTest, WritingIntoAMissingFolderReports10058) {
    TkmFile file;
    file.setFolder(dir / "not-a-folder");
    // A regular file where the folder should be makes the write fail, so createRecord shows
    // MSG10058 and leaves the image unloaded and empty.
    test::writeFileBytes(dir / "not-a-folder", Bytes(5, 1));  // a regular file
    file.createRecord(1, adpcmTrack());
    EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{"MSG10058"});
    EXPECT_FALSE(file.isLoaded());
    EXPECT_EQ(file.imageSize(), 0u);
}

// Injects failures into the file system calls that change the file.
class FaultyTkmFile : public TkmFile {
public:
    int openError = 0;          // errno for every open
    int openWithoutCreate = 0;  // errno for opens that must not create (cutting the file)
    bool failWrite = false;
    bool failTruncate = false;

protected:
    int openForWriting(const std::string& path, bool create) override {
        // openError wins; openWithoutCreate applies only when create is false, as when the file is
        // opened to be cut.
        int error = openError ? openError : (!create ? openWithoutCreate : 0);
        if (error) {
            // errno is set before returning -1, so the caller sees the failure a real open would
            // report.
            errno = error;
            return -1;
        }
        return TkmFile::openForWriting(path, create);
    }
    bool writeAt(int fd, const uint8_t* data, size_t size, uint64_t offset) override {
        if (failWrite) {
            // ENOSPC makes the failed write look like a full card, which the write-failure test
            // expects MSG10040 for.
            errno = ENOSPC;
            return false;
        }
        return TkmFile::writeAt(fd, data, size, offset);
    }
    bool truncateTo(int fd, uint64_t size) override {
        if (failTruncate) {
            errno = EIO;
            return false;
        }
        return TkmFile::truncateTo(fd, size);
    }
};

// Refused opens (EACCES, EPERM, EROFS) are silent and other errors show MSG10058. Either way
// setDuration returns 1, the image keeps 777 and the disk keeps the 1000 from creation.
TEST_F(TkmFileTest, OpenFailuresForWriting) {
    struct Case {
        int error;
        std::vector<std::string> shown;
    } cases[] = {
        {EACCES, {}},           {EPERM, {}},         {EROFS, {}}, {ENOSPC, {"MSG10058"}},
        {ENOENT, {"MSG10058"}}, {EIO, {"MSG10058"}},
    };
    makeTracks({1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        ports.messages.shown.clear();
        // Each case uses a new object, so each one loads the image from disk again.
        FaultyTkmFile file;
        file.setFolder(folder());
        file.openError = c.error;
        EXPECT_EQ(file.setDuration(1, 777), 1);
        EXPECT_EQ(ports.messages.texts(), c.shown);
        EXPECT_EQ(file.durationOf(1), 777u);  // the image keeps the change
        EXPECT_EQ(ReadBE32(&tkmBytes()[12]), 1000u);
    }
}

TEST_F(TkmFileTest, WriteFailureShowsOneMessageWithTheReason) {
    makeTracks({1, 2, 3, 4, 5, 6, 7});
    FaultyTkmFile file;
    file.setFolder(folder());
    file.failWrite = true;
    // Record 7's link sits at 6 * 1024 + 6. It stays 0 on disk while the image holds 3.
    file.setLink(7, 3);
    // A full card (ENOSPC) says so, once.
    EXPECT_EQ(ports.messages.texts(), (std::vector<std::string>{"MSG10040"}));
    // The one message carries the error icon.
    EXPECT_EQ(ports.messages.shown[0].flags & box::IconError, box::IconError);
    EXPECT_EQ(file.link(7), 3);
    EXPECT_EQ(ReadBE16(&tkmBytes()[6 * 1024 + 6]), 0);
    EXPECT_TRUE(IsReadOnly(tkmPath()));  // protected again after the failure
}

TEST_F(TkmFileTest, CuttingFailures) {
    makeTracks({1, 2});
    {
        FaultyTkmFile file;
        file.setFolder(folder());
        // The write that frees record 2 opens normally, and only the open without create used for
        // cutting fails. So record 2 is freed on disk, the file keeps 2048 bytes and removeTrack
        // returns 0.
        file.openWithoutCreate = ENOENT;
        EXPECT_EQ(file.removeTrack(2, false), 0);
        EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{"MSG10058"});
        EXPECT_EQ(tkmBytes().size(), 2048u);
        EXPECT_EQ(ReadBE16(&tkmBytes()[1024 + 4]), 4);  // the record was freed
    }
    ports.messages.shown.clear();
    {
        // Even a refused open is reported when cutting.
        FaultyTkmFile file;
        file.setFolder(folder());
        file.openWithoutCreate = EACCES;
        EXPECT_EQ(file.removeTrack(2, false), 0);
        EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{"MSG10058"});
    }
    ports.messages.shown.clear();
    {
        FaultyTkmFile file;
        file.setFolder(folder());
        // A failed truncate shows MSG10045 and removeTrack returns 0, with the file made read-only
        // again.
        file.failTruncate = true;
        EXPECT_EQ(file.removeTrack(2, false), 0);
        EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{"MSG10045"});
        EXPECT_TRUE(IsReadOnly(tkmPath()));
    }
}

}  // namespace
}  // namespace pd
