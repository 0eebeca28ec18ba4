/*
 * Tests the language resource modules: ZIP archives holding a strings.tsv table and JSON and PNG
 * entries in folders. The first tests build small modules with libzip and check parsing, lookups,
 * refusal of bad archives, the choice of language from the locale variables, the fallback to
 * English and installing a module as the core's source of strings. The parameterised tests open
 * the modules the build put in PD_BUILD_DIR, for en and ja, and check that they hold every string,
 * template and menu the program uses.
 */
#include "platform/ResourceModule.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "base/ErrorReport.h"
#include "base/Language.h"
#include "base/Ports.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

using test::TempDir;

// Writes a ZIP archive with the given entries (name -> bytes).
void writeZip(const std::string& path, const std::map<std::string, std::string>& entries) {
    int err = 0;
    // ZIP_TRUNCATE replaces an existing archive, which the fallback test relies on when it writes
    // a real ja module over a broken one.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, data] : entries) {
        // With freep 0 the source neither owns nor frees the bytes; libzip reads them at
        // zip_close, so entries must outlive the close, as it does here.
        zip_source_t* src = zip_source_buffer(zip, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

std::string asText(const std::vector<unsigned char>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Sets an environment variable for the life of the object (nullptr: unset).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // Objects for the same variable restore in reverse order of construction, so nested overrides
    // of LANG end with its original value.
    ~ScopedEnv() { old_ ? ::setenv(name_.c_str(), old_->c_str(), 1) : ::unsetenv(name_.c_str()); }

private:
    std::string name_;
    std::optional<std::string> old_;
};

TEST(ResourceModule, ReadsStringsAndEntriesOfAModule) {
    TempDir dir;
    writeZip(dir / "m.zip", {{"module.txt", "format 1\nlanguage ja\n"},
                             {"strings.tsv",
                              "10027\t2\n10100\t(no title)\n10007\tLine one\\nLine two\\t\\\\x\n"
                              "# comment\nbroken line\n12x\tnot an id\n"},
                             {"dialogs/116.json", "{\"id\":116}"},
                             {"menus/53.json", "{\"id\":53}"},
                             {"bitmaps/IDB_S_PLAY_N.png", "PNG-N"},
                             {"bitmaps/2573.png", "PNG-2573"},
                             {"bitmaps/IDB_S_NO_0.png", "plain digit"},
                             {"bitmaps/panel2/IDB_S_NO_0.png", "style 2 digit"},
                             {"icons/29.png", "arrow"}});
    std::string error;
    auto module = ResourceModule::open(dir / "m.zip", &error);
    ASSERT_NE(module, nullptr) << error;

    EXPECT_EQ(module->language(), "ja");
    EXPECT_EQ(module->text(10027), "2");
    EXPECT_EQ(module->text(10007), "Line one\nLine two\t\\x");
    EXPECT_EQ(module->text(4242), "") << "a missing id reads as an empty text";
    EXPECT_FALSE(module->hasString(12));

    EXPECT_EQ(asText(module->dialogTemplate(116)), "{\"id\":116}");
    EXPECT_EQ(asText(module->menu(53)), "{\"id\":53}");
    EXPECT_EQ(asText(module->bitmap("IDB_S_PLAY_N")), "PNG-N");
    EXPECT_EQ(asText(module->bitmap(2573)), "PNG-2573");
    EXPECT_EQ(asText(module->icon(29)), "arrow");
    EXPECT_TRUE(module->dialogTemplate(4000).empty());
    EXPECT_TRUE(module->bitmap("IDB_S_NOPE").empty());
    // Lookups by name stay in the top level of bitmaps/, even for a name holding a slash.
    EXPECT_TRUE(module->bitmap("panel2/IDB_S_NO_0").empty()) << "a name never reaches into folders";

    // Style 2 reads from bitmaps/panel2/, and style 1 from bitmaps/ itself.
    EXPECT_EQ(asText(module->panelBitmap("IDB_S_NO_0", 2)), "style 2 digit");
    EXPECT_EQ(asText(module->panelBitmap("IDB_S_NO_0", 1)), "plain digit");
}

TEST(ResourceModule, RefusesWhatIsNotAModule) {
    TempDir dir;
    test::writeFileBytes(dir / "notzip.zip", {'h', 'e', 'l', 'l', 'o'});
    writeZip(dir / "nostrings.zip", {{"dialogs/116.json", "{}"}});
    // Three ways to fail: no file, a file that is not a ZIP, and a ZIP without strings.tsv. Each
    // gives nullptr and a reason.
    for (const char* name : {"missing.zip", "notzip.zip", "nostrings.zip"}) {
        std::string error;
        EXPECT_EQ(ResourceModule::open(dir / name, &error), nullptr) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

// LC_ALL, then LC_MESSAGES, then LANG, and an empty value counts as unset. So {"", "", "ja"} reads
// LANG and gives ja, while {"C", ja_JP, ja_JP} stops at LC_ALL and gives en. de and C give en.
TEST(ResourceModule, PrefersTheUsersLanguageInPosixOrder) {
    struct Case {
        const char *all, *messages, *lang, *expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, "en"},
        {nullptr, nullptr, "ja_JP.UTF-8", "ja"},
        {nullptr, nullptr, "de_DE.UTF-8", "en"},
        {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", "ja"},
        {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", "en"},
        {"", "", "ja", "ja"},
        {nullptr, "", "C.UTF-8", "en"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(PreferredModuleLanguage(c.all, c.messages, c.lang).c_str(), c.expected)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

TEST(ResourceModule, LoadsTheLanguageModuleWhenPresentElseEnglish) {
    TempDir dir;
    writeZip(dir / ResourceModuleFileName("en"), {{"strings.tsv", "10027\t1\n"}});
    // LC_ALL and LC_MESSAGES are unset, so LANG alone decides, and it asks for ja.
    ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", "ja_JP.UTF-8");

    auto onlyEnglish = LoadResourceModule(dir.path());
    ASSERT_NE(onlyEnglish, nullptr);
    EXPECT_EQ(onlyEnglish->text(10027), "1");

    // A one-byte file is no ZIP, so the ja module fails to open and English is used.
    test::writeFileBytes(dir / ResourceModuleFileName("ja"), {'x'});
    auto brokenJapanese = LoadResourceModule(dir.path());
    ASSERT_NE(brokenJapanese, nullptr) << "an unreadable language module falls back to English";
    EXPECT_EQ(brokenJapanese->text(10027), "1");

    writeZip(dir / ResourceModuleFileName("ja"), {{"strings.tsv", "10027\t2\n"}});
    auto japanese = LoadResourceModule(dir.path());
    ASSERT_NE(japanese, nullptr);
    EXPECT_EQ(japanese->text(10027), "2");

    // A second LANG override lasts to the end of the test and is undone before the first one.
    ScopedEnv english("LANG", "en_GB.UTF-8");
    EXPECT_EQ(LoadResourceModule(dir.path())->text(10027), "1");
    // A language chosen earlier (the player chooses it before its display connection may
    // change the environment) holds whatever the environment says now.
    EXPECT_EQ(EnvironmentModuleLanguage(), "en");
    EXPECT_EQ(LoadResourceModuleIn("ja", dir.path())->text(10027), "2");
}

TEST(ResourceModule, NoModuleGivesNothingAndTheMessageStaysLiteral) {
    TempDir dir;
    // With neither module present, no fallback exists and the result is nullptr.
    EXPECT_EQ(LoadResourceModule(dir.path()), nullptr);
    EXPECT_STREQ(kResourceModuleMissing, "Can't load resource DLL.(QX2_PocketdeckRes.DLL)");
}

TEST(ResourceModule, InstalledModuleServesTheCoresStrings) {
    TempDir dir;
    writeZip(dir / "m.zip", {{"strings.tsv", "10211\t5\n10012\tNo file %1 here.\n"}});
    auto module = ResourceModule::open(dir / "m.zip");
    ASSERT_NE(module, nullptr);
    // The installed pointer is not owned: it is uninstalled below while module still lives, so the
    // installed module never outlives it.
    installResourceModule(module.get());
    EXPECT_EQ(installedResourceModule(), module.get());
    EXPECT_EQ(loadString(10012), "No file %1 here.");
    // The module's string 10211 is "5", and the name comes out as its first five characters
    // followed by "...".
    EXPECT_EQ(FormatWithName(10012, "abcdefgh"), "No file abcde... here.");
    installResourceModule(nullptr);
    EXPECT_EQ(installedResourceModule(), nullptr);
    // With no module installed, every id reads as empty.
    EXPECT_EQ(loadString(10012), "");
}

// --- The modules the build put beside the program -------------------------------------

// Every string id the program asks of the module.
const int kProgramStrings[] = {
    8,     10007, 10012, 10015, 10018, 10019, 10027, 10038, 10040, 10044, 10045, 10058,
    10060, 10061, 10062, 10063, 10064, 10065, 10066, 10069, 10070, 10071, 10077, 10088,
    10089, 10100, 10101, 10102, 10129, 10130, 10134, 10166, 10211, 10220, 10243, 10246,
    10248, 10318, 10319, 10320, 10330, 10333, 10335, 10338, 10340, 10393, 10416, 10423,
    10424, 10454, 10455, 10457, 10458, 10459, 10460, 10461, 10464, 10465, 10467, 10474};
// The messages that name a file, a title, a count or a drive through %1.
const int kNamedMessages[] = {10012, 10015, 10018, 10019, 10248};

// An empty string or a string without commas gives one part, and "a,,b" gives "a", "" and "b". The
// npos length takes the rest of the string for the last part.
std::vector<std::string> splitCommas(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = s.find(',', start);
        parts.push_back(s.substr(start, comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

// strtol stops at the first character it cannot parse, so "12" passes while "12px" and "" fail; a
// leading sign or leading whitespace is accepted.
bool isInteger(const std::string& s) {
    if (s.empty()) return false;
    char* end = nullptr;
    std::strtol(s.c_str(), &end, 10);
    return *end == '\0';
}

class BuiltModule : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string error;
        // The parameter is the language, and the file name comes from ResourceModuleFileName, as
        // LoadResourceModule finds it.
        module_ = ResourceModule::open(
            std::string(PD_BUILD_DIR) + "/" + ResourceModuleFileName(GetParam()), &error);
        // An ASSERT in SetUp skips the test body when the module is missing.
        ASSERT_NE(module_, nullptr) << error;
    }
    std::unique_ptr<ResourceModule> module_;
};

TEST_P(BuiltModule, HasEveryStringTheProgramAsksFor) {
    for (int id : kProgramStrings) EXPECT_FALSE(module_->text(id).empty()) << "string " << id;
    // These texts must keep the %1 placeholder that the name is put into.
    for (int id : kNamedMessages) EXPECT_NE(module_->text(id).find("%1"), std::string::npos) << id;
    EXPECT_EQ(module_->language(), GetParam());
}

TEST_P(BuiltModule, DataStringsCarryValidData) {
    // String 10027 holds the language code: 2 for ja, 1 for en.
    int expectedCode = std::string(GetParam()) == "ja" ? 2 : 1;
    EXPECT_EQ(languageCodeFromText(module_->text(10027)), expectedCode);
    // atoi gives 0 for text that is not a number, so these must hold positive numbers.
    EXPECT_GT(std::atoi(module_->text(10211).c_str()), 0);
    EXPECT_GT(std::atoi(module_->text(10467).c_str()), 0);
    EXPECT_GT(std::atoi(module_->text(10424).c_str()), 0);

    // String 10243 holds the five list headings and 10246 their five widths, each an integer and
    // together at most 461 − 16 = 445.
    auto headings = splitCommas(module_->text(10243));
    ASSERT_EQ(headings.size(), 5u);
    for (const auto& h : headings) EXPECT_FALSE(h.empty());
    auto widths = splitCommas(module_->text(10246));
    ASSERT_EQ(widths.size(), 5u);
    int total = 0;
    for (const auto& w : widths) {
        EXPECT_TRUE(isInteger(w)) << w;
        total += std::atoi(w.c_str());
    }
    EXPECT_LE(total, 461 - 16) << "the columns fit the edit window's list beside its scroll bar";
}

TEST_P(BuiltModule, HasTheTemplatesAndMenusTheWindowsAreBuiltFrom) {
    for (int id : {4000, 6000, 109, 110, 111, 116})
        EXPECT_FALSE(module_->dialogTemplate(id).empty()) << id;
    for (int id : {6003, 53}) EXPECT_FALSE(module_->menu(id).empty()) << id;
}

// Each TEST_P runs once per module, for "en" and for "ja".
INSTANTIATE_TEST_SUITE_P(Languages, BuiltModule, ::testing::Values("en", "ja"));

}  // namespace
}  // namespace pd
