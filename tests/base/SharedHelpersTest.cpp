/*
 * Tests the shared helpers. It covers how error reports pick their text, from errno or from a
 * string id with a shortened name, and byte swapping with big-endian fields. It also covers the
 * Shift-JIS byte tests, which count double-byte characters only after setLanguageCode(2), and the
 * conversion of stored titles to and from UTF-8.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "base/ByteOrder.h"
#include "base/CodePage.h"
#include "base/ErrorReport.h"
#include "base/ShiftJis.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// With id 0, ReportError takes its text from errno. Mapped errors show the fake's "MSG" plus an
// id, and ENAMETOOLONG, which has no mapping here, shows the system's own message.
TEST(ErrorReport, SystemErrorsMapToTheirMessages) {
    test::ScopedPorts ports;
    struct Case {
        int err;
        std::string shown;
    } cases[] = {
        {EACCES, "MSG10045"}, {EPERM, "MSG10045"}, {EROFS, "MSG10044"},
        {ENOMEDIUM, "MSG10007"}, {ENOSPC, "MSG10040"}, {EDQUOT, "MSG10040"},
        {ENAMETOOLONG, "File name too long"},
    };
    for (const auto& c : cases) {
        errno = c.err;
        ReportError(0);
        ASSERT_FALSE(ports.messages.shown.empty());
        EXPECT_EQ(ports.messages.shown.back().text, c.shown) << c.err;
        EXPECT_EQ(ports.messages.shown.back().flags, box::Ok | box::IconError);
    }
}

// String 10211 holds the name limit; a missing, zero or negative limit falls back to 50
// characters. A longer name is cut and gets "..." before the format's own ".", while 60 characters
// under a limit of 60 stay whole.
TEST(ErrorReport, NameIsShortenedByTheLimitString) {
    test::ScopedPorts ports;
    ports.strings.set(20000, "Cannot read %1.");
    const std::string sixty(60, 'a');
    struct Case {
        const char* limit;  // nullptr: string missing
        std::string expected;
    } cases[] = {
        {nullptr, "Cannot read " + std::string(50, 'a') + "...."},
        {"0", "Cannot read " + std::string(50, 'a') + "...."},
        {"-4", "Cannot read " + std::string(50, 'a') + "...."},
        {"10", "Cannot read " + std::string(10, 'a') + "...."},
        {"60", "Cannot read " + sixty + "."},
    };
    for (const auto& c : cases) {
        if (c.limit)
            ports.strings.set(10211, c.limit);
        else
            ports.strings.remove(10211);
        EXPECT_EQ(FormatWithName(20000, sixty), c.expected) << (c.limit ? c.limit : "missing");
    }
    ReportErrorWithName(20000, "x");
    EXPECT_EQ(ports.messages.shown.back().text, "Cannot read x.");
}

// Even with every string gone the box is still shown, with empty text.
TEST(ErrorReport, MissingStringShowsAnEmptyBox) {
    test::ScopedPorts ports;
    ports.strings.clear();
    ReportError(10058);
    ASSERT_EQ(ports.messages.shown.size(), 1u);
    EXPECT_EQ(ports.messages.shown[0].text, "");
}

TEST(ByteOrder, SwapsAndBigEndianFields) {
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
    uint8_t buf[4];
    // 0x8045 is written as 00 00 80 45, most significant byte first, so 0x80 lands at index 2.
    WriteBE32(buf, 0x8045u);
    EXPECT_EQ(buf[2], 0x80);
    EXPECT_EQ(ReadBE32(buf), 0x8045u);
    WriteBE16(buf, 0xA3E7);
    EXPECT_EQ(ReadBE16(buf), 0xA3E7);
}

TEST(ShiftJis, ByteClassesAndDoubleByteTests) {
    test::ScopedPorts ports;
    EXPECT_TRUE(IsLeadByte(0x81));
    EXPECT_TRUE(IsLeadByte(0xFC));
    EXPECT_FALSE(IsLeadByte(0xA0));
    EXPECT_TRUE(IsTrailByte(0x40));
    EXPECT_FALSE(IsTrailByte(0x7F));
    EXPECT_FALSE(IsTrailByte(0xFD));

    const char kanji[] = "\x93\xfa\x96\x7b";  // two double-byte characters
    EXPECT_FALSE(HasDoubleByteChar(kanji, 4)) << "only for the two-title language";
    // From here on the double-byte rules of language code 2 apply, and they also govern the later
    // cases in this test.
    setLanguageCode(2);
    EXPECT_TRUE(HasDoubleByteChar(kanji, 4));
    // One byte holds only the lead byte of a pair, so no whole character is there.
    EXPECT_FALSE(HasDoubleByteChar(kanji, 1));
    EXPECT_FALSE(HasDoubleByteChar("abc", 3));

    EXPECT_TRUE(EndsWithLoneLeadByte("ab\x93"));
    EXPECT_FALSE(EndsWithLoneLeadByte("ab\x93\xfa"));
    EXPECT_FALSE(EndsWithLoneLeadByte("\x93\x93"));  // the second 0x93 is a trail byte
    EXPECT_TRUE(EndsWithLoneLeadByte("\x93\x93\x93"));

    // A limit of 2 would keep "a" and half a pair, so the prefix shrinks to 1.
    EXPECT_EQ(CharSafePrefixLength("a\x93\xfa", 2), 1u);
    EXPECT_EQ(CharSafePrefixLength("a\x93\xfa", 3), 3u);
    EXPECT_TRUE(IsBlank(""));
    EXPECT_TRUE(IsBlank("   "));
    EXPECT_FALSE(IsBlank(" a "));
}

TEST(CodePage, StoredTitlesRoundTripThroughUtf8) {
    test::ScopedPorts ports;
    // Before language code 2 is set, the single-byte code page maps byte 0xE9 to a two-byte UTF-8
    // character and back.
    EXPECT_EQ(StoreToUtf8("caf\xe9"), "caf\xc3\xa9");
    EXPECT_EQ(Utf8ToStore("caf\xc3\xa9"), "caf\xe9");
    setLanguageCode(2);
    EXPECT_EQ(StoreToUtf8("\x93\xfa\x96\x7b"), "\xe6\x97\xa5\xe6\x9c\xac");  // 日本
    EXPECT_EQ(Utf8ToStore("\xe6\x97\xa5\xe6\x9c\xac"), "\x93\xfa\x96\x7b");
    // A lone lead byte at the end does not stop the conversion.
    EXPECT_EQ(StoreToUtf8("a\x93"), "a\xef\xbf\xbd");
}

}  // namespace
}  // namespace pd
