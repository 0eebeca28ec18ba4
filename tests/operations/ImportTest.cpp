/*
 * Runs the mail package import from end to end. A builder writes a package archive, and
 * MailImporter unpacks it into its own unpack root. It picks one voice folder tree and adds that
 * tree's tracks to the card's first folder. The tests then check the titles in play order, the
 * progress reports, the messages caught by the test ports, an empty store check, and that the
 * unpack root is gone afterwards. The fixture shares one card scanned over a temporary store, plus
 * source folders written once in SetUp. PackageReaderTest drives PackageReader directly for entry
 * paths, links, encrypted entries and size caps.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <set>

#include "OperationsFixture.h"
#include "operations/MailImporter.h"
#include "operations/PackageReader.h"
#include "operations/TrackOrder.h"
#include "operations/UndoStore.h"
#include "platform/Paths.h"
#include "storage/StoreChecker.h"
#include "storage/VoiceCard.h"
#include "support/FakeProgress.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

class ImportTest : public ::testing::Test {
public:
    // The voice layout must exist before the scan so that folderAt(0) is there. Later tests rely
    // on the sample folder arriving as "Morning", "Chain" and "Hello", the mail folder as "Mail
    // 01" and "Mail 02", and the other folder as different tracks.
    void SetUp() override {
        ensureVoiceLayout(store.path());
        card.scan(store.path());
        CreateDirectoryPath(trees.path() + "sample");
        sample = test::writeSampleStore(trees.path() + "sample/");
        mail = test::writeAdpcmFolder(trees.path() + "mail/", 1, 2, "Mail");
        other = test::writeAdpcmFolder(trees.path() + "other/", 1, 3, "Other");
    }

    // Every call writes to the same p.QKX, so a second call replaces the earlier package. It
    // always imports into the card's first folder. In these tests it returns 1 when tracks were
    // added and 0 when the package was refused.
    int import(const test::PackageBuilder& package, test::FakeProgress* progress = nullptr) {
        std::string path = packages.path() + "p.QKX";
        EXPECT_TRUE(package.write(path));
        return MailImporter::instance().importPackage(path, card, *card.folderAt(0), progress);
    }
    // Walks play positions and maps each one to its track number through numberAt, so the list
    // follows play order rather than file numbering.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        VoiceFolder* folder = card.folderAt(0);
        for (int p = 0; p < folder->trackCount(); ++p) {
            TrackInfo info;
            folder->readInfo(folder->numberAt(p), info);
            out.push_back(info.title1);
        }
        return out;
    }

public:
    // ports records every message shown, which is what the tests compare against message codes.
    // volume.readOnly is what the write-protect test switches.
    test::ScopedPorts ports;
    test::FakeVolume volume;
    test::TempDir store, trees, packages;
    VoiceCard card;
    std::string sample, mail, other;
};

// The sample folder holds three tracks whose middle one, Chain, is made of three parts. The
// progress items 0, 1, 2 and 3 are one more than the three tracks imported.
TEST_F(ImportTest, AllTracksOfTheFolderArriveInPlayOrder) {
    test::PackageBuilder package;
    package.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", sample);
    test::FakeProgress progress;
    EXPECT_EQ(import(package, &progress), 1);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Morning", "Chain", "Hello"}));
    // Position 1 in play order is Chain, so this checks that its three part files stayed one
    // track.
    EXPECT_EQ(card.folderAt(0)->partCount(card.folderAt(0)->numberAt(1)), 3);
    EXPECT_TRUE(checkCard(store.path()).empty());
    EXPECT_EQ(MailImporter::instance().lastImportCount(), 3);
    EXPECT_EQ(progress.title, "MSG10464");
    EXPECT_EQ(progress.messages, (std::vector<std::string>{"MSG10330", "MSG10465"}));
    EXPECT_EQ(progress.items, (std::vector<int>{0, 1, 2, 3}));
    // The temporary unpack tree must be removed even after a successful import.
    EXPECT_FALSE(PathExists(MailImporter::instance().unpackRoot())) << "cleaned up";
    EXPECT_TRUE(ports.messages.shown.empty());
}

// Each case builds its package through a plain function pointer that receives the fixture, so it
// can reach the fixture's source folders without capturing anything.
TEST_F(ImportTest, PackageTable) {
    struct Case {
        const char* name;
        void (*build)(test::PackageBuilder&, const ImportTest&);
        int result;
        std::vector<std::string> titles;
        std::vector<std::string> shown;
    } cases[] = {
        {"both trees: the QR3MAIL tree",
         [](test::PackageBuilder& p, const ImportTest& t) {
             // When both trees are present, only the QR3MAIL tree is imported, so the mail titles
             // appear and none of the sample's.
             p.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", t.sample);
             p.addFolder("QR3MAIL/SD_VOICE/SD_VC001/", t.mail);
         },
         1,
         {"Mail 01", "Mail 02"},
         {}},
        {"voice folders 3 and 7: only folder 3",
         [](test::PackageBuilder& p, const ImportTest& t) {
             // Folder 7 is added first, yet only folder 3 is imported, so the order of entries in
             // the archive does not decide the choice.
             p.addFolder("QX2MAIL/SD_VOICE/SD_VC007/", t.other);
             p.addFolder("QX2MAIL/SD_VOICE/SD_VC003/", t.mail);
         },
         1,
         {"Mail 01", "Mail 02"},
         {}},
        {"no voice folder: nothing, and the reason",
         [](test::PackageBuilder& p, const ImportTest&) {
             // With no voice folder the result is 0, and a message tells the user why.
             p.add("QX2MAIL/readme.txt", {'h', 'i'});
         },
         0,
         {},
         {"MSG20010"}},
        {"an encrypted extra entry is skipped",
         [](test::PackageBuilder& p, const ImportTest& t) {
             p.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", t.mail);
             // The encrypted file is skipped rather than failing the import, so the two mail
             // tracks still arrive.
             p.addEncrypted("QX2MAIL/SD_VOICE/SD_VC001/MOB500.VM1", {1, 2, 3});
         },
         1,
         {"Mail 01", "Mail 02"},
         {}},
        {"a symbolic link entry is not made",
         [](test::PackageBuilder& p, const ImportTest& t) {
             p.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", t.mail);
             // The link entry is not created on disk, and the rest of the package still imports.
             p.addSymlink("QX2MAIL/SD_VOICE/SD_VC002", "/etc");
         },
         1,
         {"Mail 01", "Mail 02"},
         {}},
        {"../evil refuses the package",
         [](test::PackageBuilder& p, const ImportTest& t) {
             p.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", t.mail);
             // One escaping entry refuses the whole package, even though a valid folder comes
             // before it. That is why the titles stay empty.
             p.add("../evil", {1});
         },
         0,
         {},
         {"MSG20040"}},
        {"/tmp/evil refuses the package",
         [](test::PackageBuilder& p, const ImportTest& t) {
             p.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", t.mail);
             p.add("/tmp/evil", {1});
         },
         0,
         {},
         {"MSG20040"}},
        {"a hidden .. with backslashes refuses the package",
         [](test::PackageBuilder& p, const ImportTest& t) {
             p.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", t.mail);
             // The backslashes count as separators, so this name still climbs out of the unpack
             // root and is refused the same way.
             p.add("QX2MAIL\\..\\..\\evil", {1});
         },
         0,
         {},
         {"MSG20040"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh store, and the card is rescanned over it, so titles() starts
        // empty and only holds this case's tracks.
        test::TempDir dir;
        ensureVoiceLayout(dir.path());
        card.scan(dir.path());
        // Clearing first keeps each case's message list to its own messages.
        ports.messages.shown.clear();
        test::PackageBuilder package;
        c.build(package, *this);
        EXPECT_EQ(import(package), c.result);
        EXPECT_EQ(titles(), c.titles);
        EXPECT_EQ(ports.messages.texts(), c.shown);
        EXPECT_TRUE(checkCard(dir.path()).empty());
        EXPECT_FALSE(PathExists(MailImporter::instance().unpackRoot()));
    }
    // Checked once after every case has run: the absolute entry was never written at its own path.
    EXPECT_FALSE(PathExists("/tmp/evil"));
}

TEST_F(ImportTest, BrokenArchivesAreRefusedAndChangeNothing) {
    test::PackageBuilder package;
    package.storeUncompressed = true;
    package.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", sample);
    std::string good = packages.path() + "good.qkx";
    ASSERT_TRUE(package.write(good));
    auto bytes = test::readFileBytes(good);

    std::string truncated = packages.path() + "truncated.qkx";
    // Cutting the archive to half its length loses the end of the file.
    test::writeFileBytes(truncated, {bytes.begin(), bytes.begin() + bytes.size() / 2});
    // A flipped byte in the data of a stored entry: the directory is sound, the CRC is not.
    std::string corrupt = packages.path() + "corrupt.qkx";
    auto flipped = bytes;
    // Subtracting one from std::end drops the string literal's terminating NUL from the search
    // pattern.
    auto at = std::search(flipped.begin(), flipped.end(), std::begin("Velmarico"),
                          std::end("Velmarico") - 1);
    ASSERT_NE(at, flipped.end());
    *at ^= 0xFF;
    test::writeFileBytes(corrupt, flipped);
    std::string missing = packages.path() + "missing.qkx";

    // The playlist file's bytes are taken before any attempt, so each refused package can be shown
    // to leave it unchanged.
    auto plm = test::readFileBytes(card.folderAt(0)->folderPath() + "/SD_VOICE.PLM");
    const std::pair<std::string, const char*> cases[] = {
        {truncated, "MSG10393"}, {corrupt, "MSG10393"}, {missing, "MSG20014"}};
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path);
        ports.messages.shown.clear();
        EXPECT_EQ(MailImporter::instance().importPackage(path, card, *card.folderAt(0), nullptr),
                  0);
        EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{message});
        EXPECT_EQ(test::readFileBytes(card.folderAt(0)->folderPath() + "/SD_VOICE.PLM"), plm);
        EXPECT_FALSE(PathExists(MailImporter::instance().unpackRoot()));
    }
}

// There is no check for duplicates: the second import appends copies of the same two tracks.
TEST_F(ImportTest, TheSamePackageTwiceAddsTheTracksTwice) {
    test::PackageBuilder package;
    package.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", mail);
    ASSERT_EQ(import(package), 1);
    ASSERT_EQ(import(package), 1);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Mail 01", "Mail 02", "Mail 01", "Mail 02"}));
    // The fourth track takes the next free number, 4, rather than reusing a number of the first
    // pair.
    EXPECT_EQ(card.folderAt(0)->numberAt(3), 4);
    EXPECT_TRUE(checkCard(store.path()).empty());
}

TEST_F(ImportTest, WriteProtectedCardAndUndoPoint) {
    test::PackageBuilder package;
    package.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", mail);
    // With the volume read-only the import returns 0 and shows one message. The flag is then
    // cleared for the second half of the test.
    volume.readOnly = true;
    EXPECT_EQ(import(package), 0);
    EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{"MSG10044"});
    volume.readOnly = false;

    // Sorting sets an undo point, which a successful import must then remove.
    sortTracks(*card.folderAt(0), store.path(), SortColumn::Title, false);
    ASSERT_TRUE(UndoStore::instance().available());
    ASSERT_EQ(import(package), 1);
    EXPECT_FALSE(UndoStore::instance().available()) << "an import clears the undo point";
}

// A link left at a free voice file name of the store (by another program, or an attacker) is
// replaced, never written through: the files it names stay byte for byte as they were.
TEST_F(ImportTest, NeverWritesThroughALinkAtAFreeVoiceFileName) {
    const std::string folder = card.folderAt(0)->folderPath();
    test::TempDir outside;
    const std::vector<unsigned char> precious{'k', 'e', 'e', 'p'};
    test::writeFileBytes(outside.path() + "target", precious);
    test::writeFileBytes(outside.path() + "hard", precious);
    // MOB001 and MOB002 are the numbers a fresh folder hands out first. One is a symbolic link and
    // one is a hard link, both naming files outside the store.
    ASSERT_EQ(::symlink((outside.path() + "target").c_str(), (folder + "/MOB001.VM1").c_str()), 0);
    ASSERT_EQ(::link((outside.path() + "hard").c_str(), (folder + "/MOB002.VM1").c_str()), 0);

    test::PackageBuilder package;
    package.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", mail);
    EXPECT_EQ(import(package), 1);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Mail 01", "Mail 02"}));
    EXPECT_EQ(test::readFileBytes(outside.path() + "target"), precious);
    EXPECT_EQ(test::readFileBytes(outside.path() + "hard"), precious);
    struct stat st {};
    // lstat examines the name itself rather than its target, so a regular file here means the link
    // was replaced, not followed.
    ASSERT_EQ(::lstat((folder + "/MOB001.VM1").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // MOB002 now holds the mail data while the outside hard-linked file still reads "keep", so a
    // new file took the name.
    EXPECT_EQ(test::readFileBytes(folder + "/MOB002.VM1"), test::readFileBytes(mail + "/MOB002.VM1"));
    auto faults = checkCard(store.path());
    // gtest streams the message only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(faults.empty()) << faults.front();
}

// Names in any case on both sides, while each folder's names are read once per import: a
// package written on a system that keeps lower-case names (found after it is unpacked), and a
// store folder holding a lower-case file at the free number the first track takes (written
// under that name, never beside it in upper case).
TEST_F(ImportTest, NamesInAnyCaseOnBothSides) {
    // Copies every file of a folder under a lower-cased name, skipping the "." and ".." entries.
    // If the folder cannot be opened, it copies nothing.
    auto lowerCopy = [](const std::string& from, const std::string& to) {
        CreateDirectoryPath(to);
        DIR* dir = ::opendir(from.c_str());
        while (dirent* e = dir ? ::readdir(dir) : nullptr) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            std::string lower = name;
            for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            test::writeFileBytes(to + "/" + lower, test::readFileBytes(from + "/" + name));
        }
        if (dir) ::closedir(dir);
        return to;
    };
    const std::string lowerSample = lowerCopy(sample, trees.path() + "lower/");
    const struct {
        const char* name;
        std::string packageFolder;
        bool strayInStore;
    } cases[] = {
        {"a lower-case package", lowerSample, false},
        {"a lower-case file at a free number of the store", sample, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        ensureVoiceLayout(dir.path());
        card.scan(dir.path());
        const std::string folder = card.folderAt(0)->folderPath();
        // The stray file sits at number 1, the first number the import will take, under a
        // lower-case name.
        if (c.strayInStore) test::writeFileBytes(folder + "/mob001.vm1", {'o', 'l', 'd'});
        test::PackageBuilder package;
        package.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", c.packageFolder);
        EXPECT_EQ(import(package), 1);
        EXPECT_EQ(titles(), (std::vector<std::string>{"Morning", "Chain", "Hello"}));
        // Upper-casing every directory entry and inserting it into a set flags any name present
        // twice in different cases. "." and ".." stay unique, so they pass.
        std::set<std::string> seen;
        DIR* d = ::opendir(folder.c_str());
        while (dirent* e = d ? ::readdir(d) : nullptr) {
            std::string upper = e->d_name;
            for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_TRUE(seen.insert(upper).second) << e->d_name << " twice in different cases";
        }
        if (d) ::closedir(d);
        auto faults = checkCard(dir.path());
        EXPECT_TRUE(faults.empty()) << faults.front();
    }
}

// A link left in a one-file record names another track's file: it is not followed, so every
// track of the package arrives as one track of its own files.
TEST_F(ImportTest, ALinkInAOneFileRecordIsNotFollowed) {
    auto tkm = test::readFileBytes(sample + "/SD_VOICE.TKM");
    // Only this one byte of the sample's TKM file is changed, and the modified file is what gets
    // packaged.
    tkm[(2 - 1) * 1024 + 7] = 1;  // Morning (MOB002, one file) links to Hello's MOB001
    test::writeFileBytes(sample + "/SD_VOICE.TKM", tkm);
    test::PackageBuilder package;
    package.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", sample);
    EXPECT_EQ(import(package), 1);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Morning", "Chain", "Hello"}));
    VoiceFolder* folder = card.folderAt(0);
    std::vector<int> parts;
    for (int p = 0; p < folder->trackCount(); ++p) parts.push_back(folder->partCount(folder->numberAt(p)));
    // Morning stays one part and Hello keeps its own file, so the link in the record was not used
    // to share or merge files.
    EXPECT_EQ(parts, (std::vector<int>{1, 3, 1}));
    auto faults = checkCard(store.path());
    EXPECT_TRUE(faults.empty()) << faults.front();
}

// The extension is compared without regard to case. A bare "qkx" with no dot before it is not a
// package name.
TEST(PackageNames, ExtensionIgnoringCase) {
    EXPECT_TRUE(MailImporter::isPackageName("/x/mail.QKX"));
    EXPECT_TRUE(MailImporter::isPackageName("mail.qkx"));
    EXPECT_TRUE(MailImporter::isPackageName("mail.QkX"));
    EXPECT_FALSE(MailImporter::isPackageName("mail.zip"));
    EXPECT_FALSE(MailImporter::isPackageName("qkx"));
}

// dir holds the written package, root is the unpack target, and outside is where the links point,
// so writes outside the root can be detected.
class PackageReaderTest : public ::testing::Test {
protected:
    std::string write(const test::PackageBuilder& package) {
        std::string path = dir.path() + "p.qkx";
        EXPECT_TRUE(package.write(path));
        return path;
    }
    test::TempDir dir, root, outside;
};

TEST_F(PackageReaderTest, UnpacksWithFoldersSkippingLinksAndEncryptedEntries) {
    // The directory entry yields an empty folder. The "./" prefix and the doubled slash collapse,
    // so c.bin lands at QX2MAIL/c.bin.
    test::PackageBuilder package;
    package.addDirectory("QX2MAIL/empty/");
    package.add("QX2MAIL/a/b/file.bin", {1, 2, 3});
    package.add("./QX2MAIL//c.bin", {4});
    package.addSymlink("QX2MAIL/link", outside.path());
    package.addEncrypted("QX2MAIL/secret.bin", {9, 9});
    ASSERT_EQ(PackageReader().unpack(write(package), root.path()), PackageReader::Result::Ok);
    EXPECT_EQ(test::readFileBytes(root.path() + "QX2MAIL/a/b/file.bin"),
              (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_TRUE(IsRegularFile(root.path() + "QX2MAIL/c.bin"));
    EXPECT_TRUE(IsDirectory(root.path() + "QX2MAIL/empty"));
    struct stat st;
    // lstat failing shows that no link was created at that name.
    EXPECT_NE(::lstat((root.path() + "QX2MAIL/link").c_str(), &st), 0);
    EXPECT_FALSE(PathExists(root.path() + "QX2MAIL/secret.bin"));
}

TEST_F(PackageReaderTest, ALinkAlreadyInTheRootIsNeverFollowed) {
    // The root's QX2MAIL is already a link leading outside, so writing the entry beneath it is
    // refused. The second half does the same for a link left at a file name.
    ASSERT_EQ(::symlink(outside.path().c_str(), (root.path() + "QX2MAIL").c_str()), 0);
    test::PackageBuilder package;
    package.add("QX2MAIL/evil", {1});
    EXPECT_EQ(PackageReader().unpack(write(package), root.path()), PackageReader::Result::Refused);
    EXPECT_FALSE(PathExists(outside.path() + "evil"));
    ASSERT_EQ(::symlink((outside.path() + "target").c_str(), (root.path() + "file").c_str()), 0);
    test::PackageBuilder second;
    second.add("file", {1});
    EXPECT_EQ(PackageReader().unpack(write(second), root.path()), PackageReader::Result::Refused);
    EXPECT_FALSE(PathExists(outside.path() + "target"));
}

// An entry above the cap its caller gives it is refused before any byte of it is written, and
// a file is always created new: a name already in the tree is refused, never written through.
TEST_F(PackageReaderTest, CapsAndFreshFiles) {
    test::PackageBuilder package;
    package.add("QX2MAIL/small", {1, 2});
    package.add("QX2MAIL/big", std::vector<unsigned char>(5000, 7));
    const std::string path = write(package);
    PackageReader reader;
    // The callback gives the cap for each entry: 4999 for big, whose 5000 bytes exceed it, and 100
    // for the rest. Small is never written, so all caps are checked before writing.
    EXPECT_EQ(reader.unpack(path, root.path(), {}, [](const PackageEntry& e) {
        return e.parts.back() == "big" ? 4999u : 100u;
    }), PackageReader::Result::Refused);
    EXPECT_EQ(reader.refusal().reason, PackageRefusal::Reason::TooLarge);
    EXPECT_EQ(reader.refusal().entry, "QX2MAIL/big");
    EXPECT_FALSE(PathExists(root.path() + "QX2MAIL/big"));
    EXPECT_FALSE(PathExists(root.path() + "QX2MAIL/small"));

    CreateDirectoryPath(root.path() + "QX2MAIL");
    test::writeFileBytes(outside.path() + "hard", {9});
    // A hard link already at QX2MAIL/small makes the name exist, so the unpack is refused and the
    // outside file keeps its single byte.
    ASSERT_EQ(::link((outside.path() + "hard").c_str(), (root.path() + "QX2MAIL/small").c_str()), 0);
    EXPECT_EQ(reader.unpack(path, root.path()), PackageReader::Result::Refused);
    EXPECT_EQ(test::readFileBytes(outside.path() + "hard"), (std::vector<unsigned char>{9}));
}

TEST_F(PackageReaderTest, SizeLimitsRefuseBeforeAnythingIsWritten) {
    test::PackageBuilder package;
    package.add("QX2MAIL/one", std::vector<unsigned char>(600, 1));
    package.add("QX2MAIL/two", std::vector<unsigned char>(600, 2));
    std::string path = write(package);
    struct Case {
        PackageLimits limits;
        PackageReader::Result result;
    } cases[] = {
        {{1200, 10}, PackageReader::Result::Ok},
        {{1199, 10}, PackageReader::Result::Refused},
        {{1ull << 30, 1}, PackageReader::Result::Refused},
    };
    for (const auto& c : cases) {
        test::TempDir target;
        // test() must report the same result as unpack(). A refused unpack creates nothing under
        // the not-yet-existing target.
        EXPECT_EQ(PackageReader(c.limits).test(path), c.result);
        EXPECT_EQ(PackageReader(c.limits).unpack(path, target.path() + "x/"), c.result);
        if (c.result != PackageReader::Result::Ok) {
            EXPECT_FALSE(PathExists(target.path() + "x/QX2MAIL"));
        }
    }
}

}  // namespace
}  // namespace pd
