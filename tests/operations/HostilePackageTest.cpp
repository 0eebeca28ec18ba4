// Packages that are not what they claim: every refused import names its reason and changes
// nothing, and no package (nor what an earlier one left) can block a later import.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "OperationsFixture.h"
#include "operations/MailImporter.h"
#include "platform/Paths.h"
#include "platform/FileTree.h"
#include "storage/StoreChecker.h"
#include "storage/VoiceCard.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// Fixture for refused imports: an empty voice layout in a temporary store, a scanned card, a
// two-track folder titled "Mail" to pack, and the store's original playlist bytes.
class HostilePackage : public ::testing::Test {
public:
    void SetUp() override {
        ensureVoiceLayout(store.path());
        card.scan(store.path());
        mail = test::writeAdpcmFolder(trees.path() + "mail/", 1, 2, "Mail");
        // Saved before any import, so each case can prove the playlist is unchanged.
        plm = test::readFileBytes(card.folderAt(0)->folderPath() + "/SD_VOICE.PLM");
    }
    // Imports into folder 0 of the fixture's card. The tests read 1 as success and 0 as refused.
    int importPath(const std::string& path) {
        return MailImporter::instance().importPackage(path, card, *card.folderAt(0), nullptr);
    }
    // Every call writes to the same packages/p.QKX, replacing the previous package.
    int import(const test::PackageBuilder& package) {
        const std::string path = packages.path() + "p.QKX";
        EXPECT_TRUE(package.write(path));
        return importPath(path);
    }
    int trackCount() { return card.folderAt(0)->trackCount(); }
    // The entries of the unpack root now.
    std::set<std::string> unpackFolders() {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e :
             std::filesystem::directory_iterator(MailImporter::instance().unpackRoot(), ec))
            names.insert(e.path().filename().string());
        return names;
    }

    // ports records the messages shown, and volume.free sets the free space the importer sees.
    test::ScopedPorts ports;
    test::FakeVolume volume;
    test::TempDir store, trees, packages;
    VoiceCard card;
    std::string mail;
    std::vector<unsigned char> plm;
};

// Changes a field of the named entry in both its local header and its directory record (the
// reader checks that they agree): width bytes, little-endian, at the given offsets.
void patchEntry(std::vector<unsigned char>& zip, const std::string& name, size_t localOffset,
                size_t centralOffset, int width, uint64_t value) {
    // Writes value's low width bytes, least significant first; for example, width 2 and value 6
    // give the bytes 06 00.
    auto put = [&](size_t at) {
        for (int i = 0; i < width; ++i) zip[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    // Scans for "PK" signatures; 3,4 marks a local header (name length at 26, name at 30), and 1,2
    // a central record (name length at 28, name at 46).
    for (size_t i = 0; i + 46 < zip.size(); ++i) {
        if (zip[i] != 'P' || zip[i + 1] != 'K') continue;
        if (zip[i + 2] == 3 && zip[i + 3] == 4) {
            const size_t length = zip[i + 26] | (zip[i + 27] << 8);
            // The name check keeps signature bytes that happen to appear inside data from being
            // patched.
            if (std::string(zip.begin() + i + 30, zip.begin() + i + 30 + length) == name) put(i + localOffset);
        } else if (zip[i + 2] == 1 && zip[i + 3] == 2) {
            const size_t length = zip[i + 28] | (zip[i + 29] << 8);
            if (std::string(zip.begin() + i + 46, zip.begin() + i + 46 + length) == name) put(i + centralOffset);
        }
    }
}

// Writes the package, patches its bytes in memory and writes them back over the same file.
std::string writePatched(const test::PackageBuilder& p, const std::string& path,
                         const std::function<void(std::vector<unsigned char>&)>& patch) {
    EXPECT_TRUE(p.write(path));
    auto bytes = test::readFileBytes(path);
    patch(bytes);
    test::writeFileBytes(path, bytes);
    return path;
}

// Prefix of the voice folder inside the QX2MAIL tree, shared by most cases.
constexpr const char* kVoice = "QX2MAIL/SD_VOICE/SD_VC001/";

// Each way a named file can fail to be a package it can import: its own message, nothing
// written, no unpack folder left.
TEST_F(HostilePackage, EveryRefusedImportSaysWhy) {
    // make may also set importer limits or free space, because the loop resets both before it
    // calls make.
    struct Case {
        const char* name;
        // Makes the package (or what stands at its path) under dir; returns the path.
        std::function<std::string(const std::string& dir, HostilePackage& t)> make;
        const char* message;
    } cases[] = {
        {"a missing file", [](const std::string& dir, HostilePackage&) { return dir + "no.QKX"; },
         "MSG20014"},
        {"a FIFO (never opened, so never waited on)",
         [](const std::string& dir, HostilePackage&) {
             const std::string path = dir + "fifo.QKX";
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return path;
         },
         "MSG20016"},
        {"a directory",
         [](const std::string& dir, HostilePackage&) {
             CreateDirectoryPath(dir + "folder.QKX");
             return dir + "folder.QKX";
         },
         "MSG20015"},
        {"an empty ZIP archive (only the end record)",
         [](const std::string& dir, HostilePackage&) {
             // A bare 22-byte end record with "PK" 5,6 and every other field zero, which declares
             // no entries.
             std::vector<unsigned char> end(22, 0);
             end[0] = 'P', end[1] = 'K', end[2] = 5, end[3] = 6;
             test::writeFileBytes(dir + "empty.QKX", end);
             return dir + "empty.QKX";
         },
         "MSG20013"},
        {"no voice folder",
         [](const std::string& dir, HostilePackage&) {
             test::PackageBuilder p;
             p.add("QX2MAIL/SD_VOICE/readme.txt", {'h', 'i'});
             p.write(dir + "p.QKX");
             return dir + "p.QKX";
         },
         "MSG20010"},
        {"an empty QR3MAIL tree beside a full QX2MAIL one",
         [](const std::string& dir, HostilePackage& t) {
             test::PackageBuilder p;
             p.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", t.mail);
             p.addDirectory("QR3MAIL/");
             p.write(dir + "p.QKX");
             return dir + "p.QKX";
         },
         "MSG20010"},
        {"a voice folder without tracks",
         [](const std::string& dir, HostilePackage&) {
             test::PackageBuilder p;
             p.addDirectory("QR3MAIL/");
             p.addDirectory("QR3MAIL/SD_VOICE/");
             p.addDirectory("QR3MAIL/SD_VOICE/SD_VC001/");
             p.write(dir + "p.QKX");
             return dir + "p.QKX";
         },
         "MSG20011"},
        {"a voice file that is a symbolic link",
         [](const std::string& dir, HostilePackage& t) {
             test::PackageBuilder p;
             p.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", t.mail);
             p.addSymlink("QX2MAIL/SD_VOICE/SD_VC001/MOB002.VM1", "/etc/passwd");
             p.write(dir + "p.QKX");
             return dir + "p.QKX";
         },
         "MSG20012"},
        {"an encrypted voice file",
         [](const std::string& dir, HostilePackage& t) {
             test::PackageBuilder p;
             p.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", t.mail);
             p.addEncrypted("QX2MAIL/SD_VOICE/SD_VC001/MOB001.VM1",
                            test::readFileBytes(t.mail + "/MOB001.VM1"));
             p.write(dir + "p.QKX");
             return dir + "p.QKX";
         },
         "MSG20044"},
        {"a voice file missing",
         [](const std::string& dir, HostilePackage& t) {
             test::PackageBuilder p;
             // Leaves out MOB002.VM1, one of the two voice files the mail folder holds.
             for (const char* name : {"SD_VOICE.PLM", "SD_VOICE.TKM", "MOB001.VM1"})
                 p.add(std::string("QX2MAIL/SD_VOICE/SD_VC001/") + name,
                       test::readFileBytes(t.mail + "/" + name));
             p.write(dir + "p.QKX");
             return dir + "p.QKX";
         },
         "MSG20018"},
        {"a voice file longer than its record says",
         [](const std::string& dir, HostilePackage& t) {
             test::PackageBuilder p;
             p.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", t.mail);
             auto bytes = test::readFileBytes(t.mail + "/MOB001.VM1");
             // The 4096 extra bytes make the packed file longer than the size its track record
             // gives.
             bytes.resize(bytes.size() + 4096, 0x55);
             p.add("QX2MAIL/SD_VOICE/SD_VC001/MOB001.VM1", bytes);
             p.write(dir + "p.QKX");
             return dir + "p.QKX";
         },
         "MSG20019"},
        {"a name leading outside the package",
         [](const std::string& dir, HostilePackage& t) {
             test::PackageBuilder p;
             p.addFolder(kVoice, t.mail);
             p.add("QX2MAIL/../../evil", {1});
             p.write(dir + "p.QKX");
             return dir + "p.QKX";
         },
         "MSG20040"},
        {"more entries than a package may hold",
         [](const std::string& dir, HostilePackage& t) {
             test::PackageBuilder p;
             p.addFolder(kVoice, t.mail);
             p.write(dir + "p.QKX");
             // The mail folder packs four files (playlist, track file, two voice files), so a
             // limit of 3 entries is exceeded.
             MailImporter::instance().setLimits({1ull << 30, 3});
             return dir + "p.QKX";
         },
         "MSG20041"},
        {"more bytes than a package may unpack",
         [](const std::string& dir, HostilePackage& t) {
             test::PackageBuilder p;
             p.addFolder(kVoice, t.mail);
             p.write(dir + "p.QKX");
             // A 1000-byte unpack limit, with room for 100 entries, so only the byte limit is
             // crossed.
             MailImporter::instance().setLimits({1000, 100});
             return dir + "p.QKX";
         },
         "MSG20042"},
        {"a playlist larger than a playlist can be",
         [](const std::string& dir, HostilePackage& t) {
             test::PackageBuilder p;
             p.addFolder(kVoice, t.mail);
             // A 1 MiB zero-filled playlist entry is added after the folder's own playlist.
             p.add(std::string(kVoice) + "SD_VOICE.PLM", std::vector<unsigned char>(1 << 20, 0));
             p.write(dir + "p.QKX");
             return dir + "p.QKX";
         },
         "MSG20042"},
        {"a compression method that cannot be read",
         [](const std::string& dir, HostilePackage& t) {
             test::PackageBuilder p;
             p.storeUncompressed = true;
             p.addFolder(kVoice, t.mail);
             return writePatched(p, dir + "p.QKX", [](std::vector<unsigned char>& zip) {
                 // Stored rather than deflated data, with the method field patched in both headers
                 // so that they still agree.
                 patchEntry(zip, std::string(kVoice) + "MOB001.VM1", 8, 10, 2, 6);  // implode
             });
         },
         "MSG20043"},
        {"a voice folder without its track file",
         [](const std::string& dir, HostilePackage& t) {
             test::PackageBuilder p;
             for (const char* name : {"SD_VOICE.PLM", "MOB001.VM1", "MOB002.VM1"})
                 p.add(std::string(kVoice) + name, test::readFileBytes(t.mail + "/" + name));
             p.write(dir + "p.QKX");
             return dir + "p.QKX";
         },
         "MSG20045"},
        {"a voice file whose header names another codec than its record",
         [](const std::string& dir, HostilePackage& t) {
             test::PackageBuilder p;
             p.addFolder(kVoice, t.mail);
             auto bytes = test::readFileBytes(t.mail + "/MOB002.VM1");
             // Zeroes eight header bytes at offset 26 and writes "TRC" at their start, leaving the
             // rest of the file as recorded.
             std::fill(bytes.begin() + 26, bytes.begin() + 34, 0);
             std::copy_n("TRC", 3, bytes.begin() + 26);
             p.add(std::string(kVoice) + "MOB002.VM1", bytes);
             p.write(dir + "p.QKX");
             return dir + "p.QKX";
         },
         "MSG20046"},
        {"a voice file declared at 1 GiB, refused before a byte of it is unpacked",
         [](const std::string& dir, HostilePackage& t) {
             test::PackageBuilder p;
             p.addFolder(kVoice, t.mail);
             t.volume.free = 64 << 20;  // far less than the declared size
             return writePatched(p, dir + "p.QKX", [](std::vector<unsigned char>& zip) {
                 // Sets the declared uncompressed size (local offset 22, central offset 24) to 1
                 // GiB in both headers.
                 patchEntry(zip, std::string(kVoice) + "MOB001.VM1", 22, 24, 4, 1u << 30);
             });
         },
         "MSG20019"},
        {"a working folder too small for the voice folder",
         [](const std::string& dir, HostilePackage& t) {
             test::PackageBuilder p;
             p.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", t.mail);
             p.write(dir + "p.QKX");
             // The free space is lowered only after the package is written.
             t.volume.free = 1000;
             return dir + "p.QKX";
         },
         "MSG20017"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // Resets free space to 1 TiB and the limits to their defaults before make, so one case's
        // settings never reach the next.
        volume.free = 1ull << 40;
        MailImporter::instance().setLimits({});
        const std::string path = c.make(dir.path(), *this);
        ports.messages.shown.clear();
        // Folders other runs left (a killed import of another process) are not this import's.
        const auto leftBefore = unpackFolders();
        // Every case must be refused (0).
        EXPECT_EQ(importPath(path), 0);
        // Exactly one message, so a refusal neither stays silent nor stacks messages.
        ASSERT_EQ(ports.messages.shown.size(), 1u) 
            << (ports.messages.shown.empty() ? "" : ports.messages.shown.back().text);
        // Compares the first 8 characters, the length of a code such as "MSG20014".
        EXPECT_EQ(ports.messages.shown[0].text.substr(0, 8), c.message);
        EXPECT_EQ(MailImporter::instance().lastImportCount(), 0);
        EXPECT_EQ(test::readFileBytes(card.folderAt(0)->folderPath() + "/SD_VOICE.PLM"), plm);
        // Any unpack folder not present before this import fails the case.
        for (const std::string& name : unpackFolders())
            EXPECT_TRUE(leftBefore.count(name)) << name << ": the import left its unpack folder";
    }
}

// Only the management files and the voice files the records name are unpacked: files no
// record names (in the voice folder or beside it) take no room in the working folder.
TEST_F(HostilePackage, FilesNoRecordNamesAreNeverUnpacked) {
    test::PackageBuilder p;
    p.addFolder(kVoice, mail);
    // Twenty 1 MiB junk files, plus one more voice-named file, in the voice folder.
    const std::vector<unsigned char> junk(1 << 20, 0x5A);
    for (int i = 0; i < 20; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%sJUNK%02d.BIN", kVoice, i);
        p.add(name, junk);
    }
    p.add(std::string(kVoice) + "MOB077.VM1", junk);  // a voice file no record names
    // Only 1 MiB of free space, so unpacking the junk would run out of room.
    volume.free = 1 << 20;  // room for the two named voice files, not for the rest
    EXPECT_EQ(import(p), 1);
    EXPECT_EQ(MailImporter::instance().lastImportCount(), 2);
    EXPECT_TRUE(ports.messages.shown.empty())
        << (ports.messages.shown.empty() ? "" : ports.messages.shown[0].text);
    // The store folder must hold no MOB003.VM1 after the import.
    EXPECT_FALSE(PathExists(card.folderAt(0)->folderPath() + "/MOB003.VM1"));
}

// A folder chain of the given depth below root, made one level at a time (its full path is
// longer than any path the system accepts). Removed the same way.
void makeDeepTree(const std::string& root, int depth) {
    // Saves the current directory as a descriptor, so the process can return there whatever the
    // depth.
    const int back = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(back, 0);
    ASSERT_EQ(::chdir(root.c_str()), 0);
    // Each step works with the short relative name "deeper", so no path longer than one level is
    // ever passed to the system.
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdir("deeper", 0700), 0) << i;
        ASSERT_EQ(::chdir("deeper"), 0);
    }
    ASSERT_EQ(::fchdir(back), 0);
    ::close(back);
}
// Descends as far as it can (at most depth levels), then climbs back up, removing one "deeper" per
// level.
void removeDeepTree(const std::string& root, int depth) {
    const int back = ::open(".", O_RDONLY | O_DIRECTORY);
    if (::chdir(root.c_str()) != 0) return;
    int down = 0;
    while (down < depth && ::chdir("deeper") == 0) ++down;
    for (; down > 0; --down) {
        if (::chdir("..") != 0) break;
        ::rmdir("deeper");
    }
    // Returns to the saved directory before removing root by its path.
    if (::fchdir(back) != 0) return;
    ::close(back);
    ::rmdir(root.c_str());
}

// A package with 2,100 nested folders beside its voice folder imports its tracks, leaves no
// tree behind, and a tree that deep left in the working folder by an earlier run (which no
// one can remove by its path) is never read: the next normal import still succeeds.
TEST_F(HostilePackage, DeepTreesNeverBlockALaterImport) {
    // 2100 levels of "d/" make the entry paths thousands of characters long.
    constexpr int kDepth = 2100;
    test::PackageBuilder deep;
    deep.addFolder("QR3MAIL/SD_VOICE/SD_VC001/", mail);
    std::string name = "QR3MAIL/";
    for (int i = 0; i < kDepth; ++i) {
        name += "d/";
        // Only every hundredth level, starting with the first, gets its own directory entry; the
        // rest are implied by the deepest file's name.
        if (i % 100 == 0) deep.addDirectory(name);
    }
    // A 3-byte file at the bottom, outside the voice folder.
    deep.add(name + "MOB001.VM1", {1, 2, 3});
    EXPECT_EQ(import(deep), 1);
    // Only the two mail tracks are imported; the deep file does not add a track.
    EXPECT_EQ(trackCount(), 2);
    // The unpack root must be gone entirely after the import.
    EXPECT_FALSE(PathExists(MailImporter::instance().unpackRoot()));

    // What a crashed run of an older program left: a tree too deep to remove by its path.
    const std::string leftover = MailImporter::instance().unpackRoot() + "QR3MAIL/";
    CreateDirectoryPath(leftover);
    makeDeepTree(leftover, kDepth);
    // removeTree must report failure, and the directory must stay, for the import below to face
    // it.
    EXPECT_FALSE(removeTree(leftover)) << "a tree that cannot be read is not reported gone";
    EXPECT_TRUE(IsDirectory(leftover));

    test::PackageBuilder normal;
    normal.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", mail);
    ports.messages.shown.clear();
    // The import must succeed in spite of the planted tree, adding two tracks for four in all,
    // with no message shown.
    EXPECT_EQ(import(normal), 1);
    EXPECT_EQ(MailImporter::instance().lastImportCount(), 2);
    EXPECT_EQ(trackCount(), 4);
    EXPECT_TRUE(ports.messages.shown.empty());
    EXPECT_TRUE(checkCard(store.path()).empty());
    // Removed level by level, since its full path is too long to remove by path.
    removeDeepTree(leftover, kDepth);
    ::rmdir(MailImporter::instance().unpackRoot().c_str());
}

}  // namespace
}  // namespace pd
