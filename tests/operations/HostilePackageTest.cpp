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

class HostilePackage : public ::testing::Test {
public:
    void SetUp() override {
        ensureVoiceLayout(store.path());
        card.scan(store.path());
        mail = test::writeAdpcmFolder(trees.path() + "mail/", 1, 2, "Mail");
        plm = test::readFileBytes(card.folderAt(0)->folderPath() + "/SD_VOICE.PLM");
    }
    int importPath(const std::string& path) {
        return MailImporter::instance().importPackage(path, card, *card.folderAt(0), nullptr);
    }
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

    test::ScopedPorts ports;
    test::FakeVolume volume;
    test::TempDir store, trees, packages;
    VoiceCard card;
    std::string mail;
    std::vector<unsigned char> plm;
};

// Each way a named file can fail to be a package it can import: its own message, nothing
// written, no unpack folder left.
TEST_F(HostilePackage, EveryRefusedImportSaysWhy) {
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
         "MSG20012"},
        {"a voice file missing",
         [](const std::string& dir, HostilePackage& t) {
             test::PackageBuilder p;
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
             bytes.resize(bytes.size() + 4096, 0x55);
             p.add("QX2MAIL/SD_VOICE/SD_VC001/MOB001.VM1", bytes);
             p.write(dir + "p.QKX");
             return dir + "p.QKX";
         },
         "MSG20019"},
        {"a working folder too small for the voice folder",
         [](const std::string& dir, HostilePackage& t) {
             test::PackageBuilder p;
             p.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", t.mail);
             p.write(dir + "p.QKX");
             t.volume.free = 1000;
             return dir + "p.QKX";
         },
         "MSG20017"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        volume.free = 1ull << 40;
        const std::string path = c.make(dir.path(), *this);
        ports.messages.shown.clear();
        // Folders other runs left (a killed import of another process) are not this import's.
        const auto leftBefore = unpackFolders();
        EXPECT_EQ(importPath(path), 0);
        ASSERT_EQ(ports.messages.shown.size(), 1u) 
            << (ports.messages.shown.empty() ? "" : ports.messages.shown.back().text);
        EXPECT_EQ(ports.messages.shown[0].text.substr(0, 8), c.message);
        EXPECT_EQ(MailImporter::instance().lastImportCount(), 0);
        EXPECT_EQ(test::readFileBytes(card.folderAt(0)->folderPath() + "/SD_VOICE.PLM"), plm);
        for (const std::string& name : unpackFolders())
            EXPECT_TRUE(leftBefore.count(name)) << name << ": the import left its unpack folder";
    }
}

// A folder chain of the given depth below root, made one level at a time (its full path is
// longer than any path the system accepts). Removed the same way.
void makeDeepTree(const std::string& root, int depth) {
    const int back = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(back, 0);
    ASSERT_EQ(::chdir(root.c_str()), 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdir("deeper", 0700), 0) << i;
        ASSERT_EQ(::chdir("deeper"), 0);
    }
    ASSERT_EQ(::fchdir(back), 0);
    ::close(back);
}
void removeDeepTree(const std::string& root, int depth) {
    const int back = ::open(".", O_RDONLY | O_DIRECTORY);
    if (::chdir(root.c_str()) != 0) return;
    int down = 0;
    while (down < depth && ::chdir("deeper") == 0) ++down;
    for (; down > 0; --down) {
        if (::chdir("..") != 0) break;
        ::rmdir("deeper");
    }
    if (::fchdir(back) != 0) return;
    ::close(back);
    ::rmdir(root.c_str());
}

// A package with 2,100 nested folders beside its voice folder imports its tracks, leaves no
// tree behind, and a tree that deep left in the working folder by an earlier run (which no
// one can remove by its path) is never read: the next normal import still succeeds.
TEST_F(HostilePackage, DeepTreesNeverBlockALaterImport) {
    constexpr int kDepth = 2100;
    test::PackageBuilder deep;
    deep.addFolder("QR3MAIL/SD_VOICE/SD_VC001/", mail);
    std::string name = "QR3MAIL/";
    for (int i = 0; i < kDepth; ++i) {
        name += "d/";
        if (i % 100 == 0) deep.addDirectory(name);
    }
    deep.add(name + "MOB001.VM1", {1, 2, 3});
    EXPECT_EQ(import(deep), 1);
    EXPECT_EQ(trackCount(), 2);
    EXPECT_FALSE(PathExists(MailImporter::instance().unpackRoot()));

    // What a crashed run of an older program left: a tree too deep to remove by its path.
    const std::string leftover = MailImporter::instance().unpackRoot() + "QR3MAIL/";
    CreateDirectoryPath(leftover);
    makeDeepTree(leftover, kDepth);
    EXPECT_FALSE(removeTree(leftover)) << "a tree that cannot be read is not reported gone";
    EXPECT_TRUE(IsDirectory(leftover));

    test::PackageBuilder normal;
    normal.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", mail);
    ports.messages.shown.clear();
    EXPECT_EQ(import(normal), 1);
    EXPECT_EQ(MailImporter::instance().lastImportCount(), 2);
    EXPECT_EQ(trackCount(), 4);
    EXPECT_TRUE(ports.messages.shown.empty());
    EXPECT_TRUE(checkCard(store.path()).empty());
    removeDeepTree(leftover, kDepth);
    ::rmdir(MailImporter::instance().unpackRoot().c_str());
}

}  // namespace
}  // namespace pd
