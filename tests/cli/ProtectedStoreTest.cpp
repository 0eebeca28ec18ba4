// Every write command against a store it cannot write: exit 1 with a reason, never a success
// line, and the store byte for byte as it was. The tests run as root, whom permission bits do
// not stop, so the tool runs as "nobody" (setpriv) against a store owned by root, or against
// a read-only bind mount.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <string>

#include "platform/Paths.h"
#include "platform/FileTree.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// The write commands, each with arguments that would change the sample store.
const char* const kWriteCommands[] = {
    "retitle 1 New",   "retitle 1 New --second", "lock 1", "unlock 1",      "sort title",
    "move 3 --to 1",   "delete 1 --yes",         "import MAIL", "seed MAIL", "repair",
};

// A folder every user can enter and read (test folders are private to root).
class OpenFolder {
public:
    OpenFolder() {
        char name[] = "/tmp/pd-protected-XXXXXX";
        path_ = ::mkdtemp(name) ? std::string(name) + "/" : std::string();
        ::chmod(path_.c_str(), 0755);
    }
    ~OpenFolder() { removeTree(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Makes every folder below (and at) path enterable and readable by all, writable by root only.
void openForReading(const std::string& path) {
    test::runCommand("chmod -R a+rX,go-w " + test::shellQuoted(path));
}

class ProtectedStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(top.path().empty());
        store = top.path() + "store/";
        CreateDirectoryPath(store);
        test::writeSampleStore(store);
        // A package to import: the sample folder itself.
        mail = top.path() + "mail.qkx";
        const std::string folder = store + "SD_VOICE/SD_VC001/";
        int error = 0;
        zip_t* z = zip_open(mail.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        for (const char* name : {"SD_VOICE.PLM", "SD_VOICE.TKM", "MOB001.VM1", "MOB002.VM1",
                                 "MOB003.VM1", "MOB005.VM1", "MOB009.VM1"}) {
            zip_source_t* src = zip_source_file(z, (folder + name).c_str(), 0, -1);
            zip_file_add(z, (std::string("QX2MAIL/SD_VOICE/SD_VC001/") + name).c_str(), src, 0);
        }
        ASSERT_EQ(zip_close(z), 0);
        work = top.path() + "work/";
        CreateDirectoryPath(work);
        openForReading(top.path());
        ASSERT_EQ(::chown(work.c_str(), 65534, 65534), 0);  // the tool's own working folder
    }

    // Runs the tool as nobody; standard error into out.
    test::CommandResult cli(const std::string& args, const std::string& root) {
        std::string command = "setpriv --reuid=nobody --regid=nogroup --clear-groups env "
                              "XDG_RUNTIME_DIR=" + test::shellQuoted(work) + " " +
                              PD_BUILD_DIR + "/pocketdeck-cli --store " + test::shellQuoted(root) +
                              " " + args + " 2>&1";
        return test::runCommand(command);
    }

    void expectAllRefused(const std::string& root, const std::string& reason) {
        const auto before = test::treeFiles(root);
        ASSERT_FALSE(before.empty());
        for (std::string args : kWriteCommands) {
            if (size_t at = args.find("MAIL"); at != std::string::npos)
                args.replace(at, 4, test::shellQuoted(mail));
            SCOPED_TRACE(args);
            test::CommandResult run = cli(args, root);
            EXPECT_EQ(run.status, 1) << run.out;
            EXPECT_NE(run.out.find(reason), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("write-protected"), std::string::npos) << run.out;
            EXPECT_EQ(test::treeFiles(root), before) << "nothing stored";
        }
    }

    OpenFolder top;
    std::string store, mail, work;
};

// The card root cannot be written by this user: every write command is refused before it
// starts, as access denied (10045), not as a write-protected card.
TEST_F(ProtectedStore, WriteCommandsRefuseAStoreWithoutWritePermission) {
    expectAllRefused(store, "Access to the card was denied");
    // Reading still works.
    EXPECT_EQ(cli("list", store).status, 0);
}

TEST_F(ProtectedStore, WriteCommandsRefuseAReadOnlyMount) {
    std::string mounted = top.path() + "ro/";
    CreateDirectoryPath(mounted);
    if (test::runCommand("mount --bind " + test::shellQuoted(store) + " " +
                         test::shellQuoted(mounted) + " 2>&1 && mount -o remount,ro,bind " +
                         test::shellQuoted(mounted) + " 2>&1")
            .status != 0) {
        test::runCommand("umount " + test::shellQuoted(mounted) + " 2>/dev/null");
        GTEST_SKIP() << "this machine allows no bind mount; the permission test covers the rule";
    }
    // As root as well: a read-only mount stops everyone.
    ::chown(work.c_str(), 0, 0);
    const auto before = test::treeFiles(mounted);
    for (std::string args : kWriteCommands) {
        if (size_t at = args.find("MAIL"); at != std::string::npos)
            args.replace(at, 4, test::shellQuoted(mail));
        SCOPED_TRACE(args);
        test::CommandResult run = test::runCommand(
            "XDG_RUNTIME_DIR=" + test::shellQuoted(work) + " " + PD_BUILD_DIR +
            "/pocketdeck-cli --store " + test::shellQuoted(mounted) + " " + args + " 2>&1");
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("write-protected"), std::string::npos) << run.out;
        EXPECT_EQ(test::treeFiles(mounted), before);
    }
    test::runCommand("umount " + test::shellQuoted(mounted));
}

// The card root can be written but the voice folder cannot: the command starts, its write
// fails, and it says so with exit 1 instead of a success line.
TEST_F(ProtectedStore, AWriteThatFailsIsReportedAsAFailure) {
    ASSERT_EQ(::chown(store.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((store + "SD_VOICE").c_str(), 65534, 65534), 0);
    const std::string folder = store + "SD_VOICE/SD_VC001";
    const auto before = test::treeFiles(folder + "/");
    for (std::string args : {"retitle 1 New", "retitle 1 New --second", "lock 1", "unlock 1",
                             "sort title", "move 3 --to 1", "delete 1 --yes"}) {
        SCOPED_TRACE(args);
        test::CommandResult run = cli(args, store);
        EXPECT_EQ(run.status, 1) << run.out;
        for (const char* success : {"track 1 retitled", "track 1 locked", "track 1 unlocked",
                                    "sorted by", "moved\n", "1 track deleted"})
            EXPECT_EQ(run.out.find(success), std::string::npos) << run.out;
        EXPECT_EQ(test::treeFiles(folder + "/"), before) << "nothing stored";
    }
}

}  // namespace
}  // namespace pd
