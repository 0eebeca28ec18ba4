// Texts stored in a code page and cut by a byte limit, and the working folders' clean-up.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/CodePage.h"
#include "base/ErrorReport.h"
#include "base/Language.h"
#include "platform/TempFolders.h"
#include "platform/Paths.h"
#include "storage/TkmRecord.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// A character the code page cannot hold becomes one '?', however many bytes it takes in UTF-8.
TEST(CodePageText, OneQuestionMarkPerCharacterAndACount) {
    struct Case {
        const char* utf8;
        const char* codePage;
        const char* stored;
        int replaced;
    } cases[] = {
        {"\xe2\x84\x96", "CP1252", "?", 1},                   // "№", three bytes
        {"a\xf0\x9f\x98\x80" "b", "CP1252", "a?b", 1},        // an emoji, four bytes
        {"Gr\xc3\xbc\xc3\x9f" "e", "CP1252", "Gr\xfc\xdf" "e", 0},
        {"\xc3\xa9\xc3\xb1", "CP932", "??", 2},               // "éñ"
        {"\xe3\x81\x82", "CP932", "\x82\xa0", 0},             // "あ"
        {"x\xc3", "CP1252", "x?", 1},                         // a cut character: one byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        int replaced = -1;
        EXPECT_EQ(ConvertFromUtf8(c.utf8, c.codePage, &replaced), c.stored);
        EXPECT_EQ(replaced, c.replaced);
    }
}

// Byte limits never split a character: UTF-8 in messages, CP932 in stored titles.
TEST(CodePageText, CutsFallOnCharacterBoundaries) {
    EXPECT_EQ(Utf8PrefixLength("ab\xe2\x82\xac", 3), 2u);  // "ab€" at 3 bytes: "ab"
    EXPECT_EQ(Utf8PrefixLength("ab\xe2\x82\xac", 5), 5u);
    EXPECT_EQ(Utf8PrefixLength("abc", 2), 2u);

    test::ScopedPorts ports;
    ports.strings.set(10211, "3");
    ports.strings.set(10012, "[%1]");
    EXPECT_EQ(FormatWithName(10012, "ab\xe2\x82\xac" "d"), "[ab...]");

    setLanguageCode(2);
    tkm::Record r{};
    std::string first(249, 'a');
    first += "\x82\xa0";  // a double-byte character across the 250-byte limit
    tkm::writeNormalTitles(r, first, "");
    EXPECT_EQ(tkm::readTitles(r).first, std::string(249, 'a'));
    tkm::writeNormalTitles(r, std::string(247, 'a'), "\x82\xa0\x82\xa0");
    EXPECT_EQ(tkm::readTitles(r).second, "\x82\xa0") << "250 - 247 leaves room for one";
}

// The working folders go at the end of a run and at the start of the next, but another run's
// (the player beside the tool) stay while it still runs: each run has its own.
TEST(WorkFolders, RemovedOnlyWhenNoOtherRunUsesThem) {
    const std::string others = PrivateTempRoot() + "Tavelle/1/Delete/Backup/SD_VC001/";
    const std::string own = DeleteWorkFolder() + "Backup/SD_VC001/";
    auto leave = [&] {
        for (const std::string& backup : {others, own}) {
            CreateDirectoryPath(backup);
            test::writeFileBytes(backup + "MOB001.VM1", {1});
        }
        CreateDirectoryPath(MailUnpackRoot());
    };
    leave();
    int other = ::open((PrivateTempRoot() + "work.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_SH), 0);  // another run holds the folders
    EXPECT_FALSE(BeginWorkFolders());
    EXPECT_TRUE(PathExists(others + "MOB001.VM1")) << "another run's backup stays";
    EXPECT_FALSE(EndWorkFolders());
    EXPECT_TRUE(PathExists(others + "MOB001.VM1"));
    EXPECT_FALSE(PathExists(RunWorkFolder())) << "this run's own folder goes at its end";
    ::close(other);  // that run ended

    EXPECT_TRUE(BeginWorkFolders()) << "alone: what a crashed run left goes";
    EXPECT_FALSE(PathExists(others));
    EXPECT_FALSE(PathExists(MailUnpackRoot()));
    leave();
    EXPECT_TRUE(EndWorkFolders());
    EXPECT_FALSE(PathExists(PrivateTempRoot() + "Tavelle"));
    EXPECT_TRUE(PathExists(PrivateTempRoot())) << "the working root itself stays";
    EXPECT_FALSE(EndWorkFolders()) << "a second end does nothing";
}

}  // namespace
}  // namespace pd
