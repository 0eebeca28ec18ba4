// The track record's field encoding: codec fields, G.726 cluster layout, titles and dates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "storage/TkmRecord.h"

namespace pd {
namespace {

using tkm::Record;

TrackInfo trackOf(CodecType codec, RecordingMode mode, int32_t dataBytes = 0) {
    TrackInfo info;
    info.codec = codec;
    info.mode = mode;
    info.dataBytes = dataBytes;
    return info;
}

// Each case builds a record and checks the codec bytes at 17, 18 and 19 and the big-endian word at
// 20, then decodes them with a passing header check. The read-back can differ from what was
// written: G726 HQ and FQ come back as SP, Trc LP as HQ and Adpcm2 FQ as HQ, while Trc2 is written
// like Trc and Adpcm1 and Unknown like Adpcm2.
TEST(TkmRecord, CodecFieldsWrittenAndReadBack) {
    using C = CodecType;
    using M = RecordingMode;
    struct Case {
        C codec;
        M mode;
        uint8_t b17, b18, b19;
        uint32_t b20;
        C readCodec;  // decoded with a passing header check
        M readMode;
    } cases[] = {
        {C::G726, M::LP, 8, 16, 0x80, 0, C::G726, M::LP},
        {C::G726, M::SP, 8, 32, 0x80, 0, C::G726, M::SP},
        {C::G726, M::HQ, 8, 32, 0x80, 0, C::G726, M::SP},
        {C::G726, M::FQ, 8, 32, 0x80, 0, C::G726, M::SP},
        {C::Trc, M::SP, 15, 1, 0x20, 0x8045, C::Trc, M::SP},
        {C::Trc, M::FQ, 15, 1, 0x24, 0x8045, C::Trc, M::FQ},
        {C::Trc, M::HQ, 15, 1, 0x28, 0x8045, C::Trc, M::HQ},
        {C::Trc, M::LP, 15, 1, 0x28, 0x8045, C::Trc, M::HQ},
        {C::Trc2, M::FQ, 15, 1, 0x24, 0x8045, C::Trc, M::FQ},
        {C::Adpcm2, M::LP, 15, 1, 0x00, 0x8045, C::Adpcm2, M::LP},
        {C::Adpcm2, M::SP, 15, 1, 0x04, 0x8045, C::Adpcm2, M::SP},
        {C::Adpcm2, M::HQ, 15, 1, 0x08, 0x8045, C::Adpcm2, M::HQ},
        {C::Adpcm2, M::FQ, 15, 1, 0x08, 0x8045, C::Adpcm2, M::HQ},
        {C::Adpcm1, M::SP, 15, 1, 0x04, 0x8045, C::Adpcm2, M::SP},
        {C::Unknown, M::LP, 15, 1, 0x00, 0x8045, C::Adpcm2, M::LP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(codecName(c.codec)) + " " + modeName(c.mode));
        Record r = tkm::buildRecord(1, trackOf(c.codec, c.mode), 1);
        EXPECT_EQ(r[17], c.b17);
        EXPECT_EQ(r[18], c.b18);
        EXPECT_EQ(r[19], c.b19);
        // G.726 records leave this word at 0; every other codec in the table writes the same
        // 0x8045.
        EXPECT_EQ(ReadBE32(&r[20]), c.b20);
        // Only G.726 records get 2000 in the 16-bit field at 78; the rest leave it at zero.
        EXPECT_EQ(ReadBE16(&r[78]), c.codec == C::G726 ? 2000 : 0);
        tkm::DecodedCodec d = tkm::decodeCodec(r, true);
        EXPECT_EQ(d.codec, c.readCodec);
        EXPECT_EQ(d.mode, c.readMode);
    }
}

// The cases fix how decodeCodec reads raw bytes. A low nibble of 8 in byte 17 is G.726, with the
// mode taken from byte 18 (16 gives LP; 32 and 0 give SP) and no use of the header result. A low
// nibble of 15 uses bits 5..7 of byte 19, where 0x00 is Adpcm2 and 0x20 is Trc, and bits 2..3 for
// the mode, but only when the header passed. Anything else, including a failed header, reads as
// Unknown with HQ.
TEST(TkmRecord, CodecReadingTable) {
    using C = CodecType;
    using M = RecordingMode;
    struct Case {
        uint8_t b17, b18, b19;
        bool headerPassed;
        C codec;
        M mode;
    } cases[] = {
        {0x08, 16, 0x80, false, C::G726, M::LP},  // G.726 never asks the header
        {0x08, 32, 0x00, false, C::G726, M::SP},
        {0xF8, 0, 0x13, true, C::G726, M::SP},  // only the low nibble names the family
        {0x0F, 1, 0x08, true, C::Adpcm2, M::HQ},
        {0x0F, 1, 0x04, true, C::Adpcm2, M::SP},
        {0x0F, 1, 0x00, true, C::Adpcm2, M::LP},
        {0x0F, 1, 0x1C, true, C::Adpcm2, M::LP},
        {0x0F, 1, 0x03, true, C::Adpcm2, M::LP},  // bits 0..1 are ignored
        {0x0F, 1, 0x28, true, C::Trc, M::HQ},
        {0x0F, 1, 0x24, true, C::Trc, M::FQ},
        {0x0F, 1, 0x20, true, C::Trc, M::SP},
        {0x0F, 1, 0x2C, true, C::Trc, M::SP},
        {0x0F, 1, 0x08, false, C::Unknown, M::HQ},
        {0x0F, 1, 0x24, false, C::Unknown, M::HQ},
        {0x0F, 1, 0x40, true, C::Unknown, M::HQ},
        {0x0F, 1, 0xE4, true, C::Unknown, M::HQ},
        {0x00, 0, 0x00, true, C::Unknown, M::HQ},
        {0x07, 16, 0x80, true, C::Unknown, M::HQ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int(c.b17) << " " << int(c.b18) << " "
                                          << int(c.b19) << " passed=" << c.headerPassed);
        // Value-initialised, so every byte apart from 17..19 is zero.
        Record r{};
        r[17] = c.b17;
        r[18] = c.b18;
        r[19] = c.b19;
        tkm::DecodedCodec d = tkm::decodeCodec(r, c.headerPassed);
        EXPECT_EQ(d.codec, c.codec);
        EXPECT_EQ(d.mode, c.mode);
        // The expected value is built from the same masks decodeCodec uses. For example, byte 17
        // of 0x0F with byte 19 of 0x40 names no family, so it needs no header check.
        EXPECT_EQ(tkm::needsHeaderCheck(r),
                  (c.b17 & 0x0F) == 15 && ((c.b19 & 0xE0) == 0 || (c.b19 & 0xE0) == 0x20));
    }
}

// G.726 data is stored as clusters of 20 frames. A frame is 204 bytes in LP and 404 bytes in SP,
// HQ and FQ. For example, 4284 LP bytes are 21 frames, which gives 2 clusters: 20 frames in the
// first and 1 in the last, with size entries 4080 and 204.
TEST(TkmRecord, G726ClusterLayout) {
    using M = RecordingMode;
    struct Case {
        uint32_t dataBytes;
        M mode;
        uint32_t clusters;
        // These are the frame counts at 72 and 74. A single cluster puts its count in first and 0
        // in last, and an empty track reads 20 and 20.
        uint16_t first, last;
        std::vector<uint16_t> head;  // the first entries of the cluster size list
        uint16_t lastEntry;          // the entry of the last cluster
        int32_t readBack;
    } cases[] = {
        {4080, M::LP, 1, 20, 0, {4080}, 4080, 4080},
        {4284, M::LP, 2, 20, 1, {4080, 204}, 204, 4284},
        {0, M::LP, 0, 20, 20, {}, 0, 0},
        {300, M::LP, 1, 1, 0, {204}, 204, 204},  // partial frames are not counted
        {9180, M::LP, 3, 20, 5, {4080, 4080, 1020}, 1020, 9180},
        {8080, M::SP, 1, 20, 0, {8080}, 8080, 8080},
        {16160, M::SP, 2, 20, 20, {8080, 8080}, 8080, 16160},
        {16160, M::HQ, 2, 20, 20, {8080, 8080}, 8080, 16160},
        {808, M::FQ, 1, 2, 0, {808}, 808, 808},
        // 253 full clusters are cut to 252 with a full last one.
        {253 * 4080, M::LP, 252, 20, 20, {4080, 4080}, 4080, 252 * 4080},
        // 260 clusters and a rest: the last cluster keeps the rest's frame count.
        {260 * 8080 + 404 * 3, M::SP, 252, 20, 3, {8080}, 1212, 251 * 8080 + 1212},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dataBytes << " " << modeName(c.mode));
        Record r = tkm::buildRecord(3, trackOf(CodecType::G726, c.mode, c.dataBytes), 1);
        // The cluster count is stored twice, at 68 and at 516, and both copies must agree.
        EXPECT_EQ(ReadBE32(&r[68]), c.clusters);
        EXPECT_EQ(ReadBE32(&r[516]), c.clusters);
        EXPECT_EQ(ReadBE16(&r[72]), c.first);
        EXPECT_EQ(ReadBE16(&r[74]), c.last);
        EXPECT_EQ(ReadBE16(&r[76]), 20);
        // The field at 64 keeps the size exactly as given, even where the frame counts cannot hold
        // all of it.
        EXPECT_EQ(ReadBE32(&r[64]), c.dataBytes);
        for (size_t i = 0; i < c.head.size(); ++i)
            EXPECT_EQ(ReadBE16(&r[520 + 2 * i]), c.head[i]) << "entry " << i;
        if (c.clusters > 0) {
            EXPECT_EQ(ReadBE16(&r[520 + 2 * (c.clusters - 1)]), c.lastEntry);
        }
        // The size list starts at 520 and must be zero from its last used entry up to byte 1024.
        // That leaves room for (1024 - 520) / 2 = 252 entries, which is the cap the last two cases
        // hit.
        for (size_t at = 520 + 2 * c.clusters; at < 1024; ++at) ASSERT_EQ(r[at], 0) << at;
        // g726DataBytes rebuilds the size from frame counts, so a partial frame is lost. For
        // example, 300 LP bytes read back as 204.
        EXPECT_EQ(tkm::g726DataBytes(r), c.readBack);
    }
}

// A record from another producer can hold any 32-bit and 16-bit values. The read-back is expected
// to wrap in unsigned 32-bit arithmetic, and the result is compared after a cast to int32_t.
TEST(TkmRecord, G726ReadBackFromOtherProducersNeverOverflows) {
    Record r{};
    // The low nibble 8 with 16 in byte 18 marks G.726 LP, which is why the expected formula uses
    // the 204-byte frame.
    r[17] = 8;
    r[18] = 16;
    WriteBE32(&r[68], 0xFFFFFFFF);
    WriteBE16(&r[72], 0xFFFF);
    WriteBE16(&r[74], 0xFFFF);
    WriteBE16(&r[76], 0xFFFF);
    // (first + last + perCluster * (clusters - 2)) * 204 in 32-bit arithmetic.
    uint32_t expected = (0xFFFFu + 0xFFFFu + 0xFFFFu * (0xFFFFFFFFu - 2u)) * 204u;
    EXPECT_EQ(tkm::g726DataBytes(r), static_cast<int32_t>(expected));
}

// The title area starts at record offset 256. Passing the length keeps embedded zero bytes in the
// returned string.
std::string areaBytes(const Record& r, size_t count) {
    return std::string(reinterpret_cast<const char*>(&r[256]), count);
}

// In the normal form each title is preceded by 0x01 and followed by two zero bytes. The
// second-only form starts with 00 01, carries no first title, and reads back as form 2.
TEST(TkmRecord, TitleFormsWrittenAndRead) {
    Record r{};
    tkm::writeNormalTitles(r, "abc", "de");
    EXPECT_EQ(areaBytes(r, 12), std::string("\x01"
                                            "abc\0\0\x01"
                                            "de\0\0",
                                            12));
    tkm::Titles t = tkm::readTitles(r);
    EXPECT_EQ(t.first, "abc");
    EXPECT_EQ(t.second, "de");
    EXPECT_EQ(t.form, 1);

    tkm::writeNormalTitles(r, "", "");
    EXPECT_EQ(areaBytes(r, 6), std::string("\x01\0\0\x01\0\0", 6));
    t = tkm::readTitles(r);
    EXPECT_EQ(t.first, "");
    EXPECT_EQ(t.second, "");
    EXPECT_EQ(t.form, 1);

    tkm::writeSecondOnlyTitle(r, "\x83\x65\x83\x58");  // stored bytes, never converted
    EXPECT_EQ(areaBytes(r, 8), std::string("\0\x01\x83\x65\x83\x58\0\0", 8));
    t = tkm::readTitles(r);
    EXPECT_EQ(t.first, "");
    EXPECT_EQ(t.second, "\x83\x65\x83\x58");
    EXPECT_EQ(t.form, 2);
}

// The expected lengths add up to the 256-byte area. A 10-byte first title leaves 240 bytes for the
// second, since 1 + 10 + 2 + 1 + 240 + 2 = 256. A 250-byte first title uses 253 bytes, which
// leaves too little for even "b", so the second reads empty.
TEST(TkmRecord, TitleLengthLimits) {
    Record r{};
    tkm::writeNormalTitles(r, std::string(10, 'a'), std::string(300, 'b'));
    tkm::Titles t = tkm::readTitles(r);
    EXPECT_EQ(t.first.size(), 10u);
    EXPECT_EQ(t.second, std::string(240, 'b'));

    tkm::writeNormalTitles(r, std::string(260, 'a'), "b");
    t = tkm::readTitles(r);
    EXPECT_EQ(t.first, std::string(250, 'a'));
    EXPECT_EQ(t.second, "");

    tkm::writeSecondOnlyTitle(r, std::string(300, 'c'));
    t = tkm::readTitles(r);
    EXPECT_EQ(t.second, std::string(253, 'c'));
    // Two marker bytes plus 253 text bytes end at offset 510, so byte 511, the last of the area,
    // stays a zero terminator.
    EXPECT_EQ(r[511], 0);

    // A text ends at its first zero byte.
    tkm::writeNormalTitles(r, std::string("ab\0cd", 5), "x");
    t = tkm::readTitles(r);
    EXPECT_EQ(t.first, "ab");
    EXPECT_EQ(t.second, "x");
}

TEST(TkmRecord, TitlesFromOtherProducers) {
    // Among these cases, form reads as 2 only for the area that starts 00 01. An area whose text
    // has no terminator ends the title at the first zero.
    struct Case {
        std::string area;
        std::string first, second;
        int form;
    } cases[] = {
        // byte 256 neither 0 nor 1: no first title, the second after the first 00 01
        {std::string("\x02zz\0\x01second", 12), "", "second", 1},
        {std::string("\x01"
                     "only",
                     5),
         "only", "", 1},
        {std::string("\x05\x06\x07", 3), "", "", 1},
        {std::string("\0\x01"
                     "x",
                     3),
         "", "x", 2},
    };
    for (const auto& c : cases) {
        Record r{};
        std::copy(c.area.begin(), c.area.end(), r.begin() + 256);
        tkm::Titles t = tkm::readTitles(r);
        EXPECT_EQ(t.first, c.first);
        EXPECT_EQ(t.second, c.second);
        EXPECT_EQ(t.form, c.form);
    }

    // A full area of text without any terminator stays inside the area.
    Record full{};
    // The text runs from 257 to 511. The 'M' at 512 lies just past the area and must not appear in
    // the first title.
    std::fill(full.begin() + 256, full.begin() + 512, 'q');
    full[256] = 0x01;
    full[512] = 'M';
    tkm::Titles t = tkm::readTitles(full);
    EXPECT_EQ(t.first, std::string(255, 'q'));
    EXPECT_EQ(t.second, "");

    // 00 01 at the last scanned position: the second title ends with the area.
    Record tail{};
    // A first byte of 0x03 gives no first title. The three 'z' bytes after the marker run to the
    // area's end with no zero, and the second title takes exactly those.
    tail[256] = 0x03;
    tail[256 + 251] = 0x00;
    tail[256 + 252] = 0x01;
    std::fill(tail.begin() + 256 + 253, tail.begin() + 512, 'z');
    t = tkm::readTitles(tail);
    EXPECT_EQ(t.second, "zzz");
}

// Dates occupy bytes 81..87 in BCD: two bytes for the year (2024 becomes 0x20 0x24), then one byte
// each for month, day, hour, minute and second.
TEST(TkmRecord, BcdDates) {
    struct Case {
        tkm::RecordDate date;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{2024, 3, 15, 9, 5, 59}, {0x20, 0x24, 0x03, 0x15, 0x09, 0x05, 0x59}},
        {{1999, 12, 31, 23, 59, 0}, {0x19, 0x99, 0x12, 0x31, 0x23, 0x59, 0x00}},
        {{2000, 1, 1, 0, 0, 0}, {0x20, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        Record r{};
        tkm::writeDate(r, c.date);
        EXPECT_EQ(std::vector<uint8_t>(r.begin() + 81, r.begin() + 88), c.bytes);
        tkm::RecordDate d = tkm::readDate(r);
        EXPECT_EQ(d.year, c.date.year);
        EXPECT_EQ(d.month, c.date.month);
        EXPECT_EQ(d.day, c.date.day);
        EXPECT_EQ(d.hour, c.date.hour);
        EXPECT_EQ(d.minute, c.date.minute);
        EXPECT_EQ(d.second, c.date.second);
    }

    // Byte 81 zero: the whole date reads as zero, whatever follows.
    Record r{};
    std::vector<uint8_t> rest = {0x00, 0x24, 0x03, 0x15, 0x09, 0x05, 0x59};
    std::copy(rest.begin(), rest.end(), r.begin() + 81);
    tkm::RecordDate d = tkm::readDate(r);
    EXPECT_EQ(d.year + d.month + d.day + d.hour + d.minute + d.second, 0);

    // Nibbles above 9 from other producers decode arithmetically.
    r[81] = 0xFF;
    r[82] = 0xA0;
    d = tkm::readDate(r);
    EXPECT_EQ(d.year, 165 * 100 + 100);
}

}  // namespace
}  // namespace pd
