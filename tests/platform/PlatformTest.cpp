/*
 * Tests the platform helpers against the real file system, mostly inside temporary folders from
 * the test support: path separators, directory creation, the private temp root and the store root,
 * write protection, tree removal, free space and the drive write probe, OS version tests with
 * instance mutex names, and the instance lock.
 */
#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/FileAttributes.h"
#include "platform/FileTree.h"
#include "platform/InstanceLock.h"
#include "platform/OsVersion.h"
#include "platform/Paths.h"
#include "platform/Volume.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

TEST(Paths, TrailingSeparators) {
    struct Case {
        std::string in, ensured, stripped;
    } cases[] = {
        {"/media/card", "/media/card/", "/media/card"},
        {"/media/card/", "/media/card/", "/media/card"},
        {"/", "/", "/"},
        {"", "", ""},
    };
    // The root "/" keeps its only separator when stripped, and an empty path stays empty both
    // ways.
    for (const auto& c : cases) {
        std::string e = c.in, s = c.in;
        EnsureTrailingSeparator(e);
        StripTrailingSeparator(s);
        EXPECT_EQ(e, c.ensured) << c.in;
        EXPECT_EQ(s, c.stripped) << c.in;
    }
}

TEST(Paths, CreateDirectoryPathCreatesOnlyWhatIsMissing) {
    test::TempDir dir;
    // X is made by hand first, so that its mode can be compared after CreateDirectoryPath: an
    // existing component must be left as it was.
    ASSERT_EQ(::mkdir((dir / "X").c_str(), 0755), 0);
    struct stat before{};
    ::stat((dir / "X").c_str(), &before);
    EXPECT_TRUE(CreateDirectoryPath(dir / "X/Y/Z/"));
    EXPECT_TRUE(IsDirectory(dir / "X/Y/Z"));
    struct stat after{};
    ::stat((dir / "X").c_str(), &after);
    EXPECT_EQ(before.st_mode, after.st_mode);
    // A path that already exists gives false, not success.
    EXPECT_FALSE(CreateDirectoryPath(dir / "X/Y")) << "nothing left to create";
}

TEST(Paths, PrivateTempRootIsOwnedAndClosed) {
    std::string root = PrivateTempRoot();
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(root.back(), '/');
    struct stat st{};
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::getuid());
    // The mask 077 takes the group and other permission bits; none may be set.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(Paths, LocalStoreFollowsTheEnvironment) {
    test::TempDir dir;
    ::setenv("POCKETDECK_STORE", (dir / "store").c_str(), 1);
    EXPECT_EQ(LocalStoreRoot(), dir / "store/");
    EXPECT_TRUE(IsDirectory(dir / "store"));
    ::unsetenv("POCKETDECK_STORE");
}

TEST(FileAttributes, ProtectAndReleaseWritePermission) {
    test::TempDir dir;
    std::string file = dir / "f";
    test::writeFileBytes(file, {1, 2, 3});
    ASSERT_TRUE(SetProtected(file, true));
    EXPECT_TRUE(IsReadOnly(file));
    ASSERT_TRUE(SetProtected(file, false));
    EXPECT_FALSE(IsReadOnly(file));
    ASSERT_TRUE(SetReadOnly(file, true));
    EXPECT_TRUE(IsReadOnly(file));
    // Protecting a file that does not exist fails.
    EXPECT_FALSE(SetProtected(dir / "missing", true));
}

TEST(FileTree, RemovesReadOnlyContentsButNotLinkTargets) {
    test::TempDir dir;
    test::TempDir outside;
    test::writeFileBytes(outside / "keep", {9});
    CreateDirectoryPath(dir / "t/sub");
    test::writeFileBytes(dir / "t/sub/ro", {1});
    SetProtected(dir / "t/sub/ro", true);
    // The folder itself is protected too, so removeTree has to delete a write-protected folder and
    // its write-protected file.
    SetProtected(dir / "t/sub", true);
    std::filesystem::create_symlink(outside.path(), dir / "t/link");
    EXPECT_TRUE(removeTree(dir / "t/"));
    EXPECT_FALSE(PathExists(dir / "t"));
    EXPECT_TRUE(PathExists(outside / "keep"));
    EXPECT_FALSE(removeTree(""));
}

// The space a user can fill: the root-reserved blocks do not count, and a file system that
// reports no size at all is unknown rather than full.
TEST(Volume, FreeSpaceIsWhatTheUserMayFill) {
    // The second argument times the third gives the result, 10 × 4096 = 40960; a zero first
    // argument or a zero third argument gives kFreeBytesUnknown.
    EXPECT_EQ(FreeBytesOf(1000, 10, 4096), 40960u);
    EXPECT_EQ(FreeBytesOf(1000, 0, 4096), 0u) << "only reserved blocks left: full";
    EXPECT_EQ(FreeBytesOf(0, 0, 4096), kFreeBytesUnknown);
    EXPECT_EQ(FreeBytesOf(0, 0, 0), kFreeBytesUnknown);
    test::TempDir dir;
    struct statvfs vfs{};
    ASSERT_EQ(::statvfs(dir.path().c_str(), &vfs), 0);
    // f_bavail counts the blocks left to an unprivileged user, and f_frsize is the unit they are
    // counted in.
    const uint64_t available = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    const uint64_t reported = FreeBytes(dir.path());
    // 64 << 20 is 64 MiB, allowed in either direction.
    const uint64_t slack = 64ull << 20;  // other programs write meanwhile
    EXPECT_LE(reported, available + slack);
    EXPECT_GE(reported + slack, available);
}

TEST(Volume, FreeSpaceAndWriteTest) {
    test::TempDir dir;
    EXPECT_GT(FreeBytes(dir.path()), 0u);
    // A path that does not exist reads as no free space rather than unknown.
    EXPECT_EQ(FreeBytes(dir / "no/such/place"), 0u);
    EXPECT_FALSE(IsDriveReadOnly(dir.path()));
    EXPECT_FALSE(IsDriveReadOnly("@"));
    // IsDriveReadOnly probes by writing into the folder, and must remove whatever it wrote.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the write test leaves nothing behind";
    test::writeFileBytes(dir / "plain", {1});
    EXPECT_TRUE(IsDriveReadOnly(dir / "plain")) << "a file is no folder to write into";
}

TEST(OsVersion, VersionTestAndMutexName) {
    // Win9x versions are compared by the first two limits, NT versions by the next two and then by
    // the service pack number from the text. So nt4sp6 meets sp 6 but not 7, 2000 with no pack
    // fails sp 1, and XP at 5.1 passes a 5.0 limit with sp 9, because its higher minor number
    // decides first.
    OsVersion win98{OsVersion::Win9x, 4, 10, ""};
    OsVersion win2000{OsVersion::WinNT, 5, 0, ""};
    OsVersion nt4sp6{OsVersion::WinNT, 4, 0, "Service Pack 6"};
    OsVersion xp{OsVersion::WinNT, 5, 1, "Service Pack 2"};
    struct Case {
        OsVersion v;
        int a, b, c, d, sp;
        bool expected;
    } cases[] = {
        {win98, 4, 10, 5, 0, 0, true},  {win98, 4, 90, 5, 0, 0, false},
        {win2000, 9, 0, 5, 0, 0, true}, {win2000, 9, 0, 5, 0, 1, false},
        {nt4sp6, 9, 0, 4, 0, 6, true},  {nt4sp6, 9, 0, 4, 0, 7, false},
        {xp, 9, 0, 5, 0, 9, true},      {OsVersion{}, 0, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOsAtLeast(c.v, c.a, c.b, c.c, c.d, c.sp), c.expected) << c.v.major << c.v.minor;
    // The "Global\\" prefix is added only for an NT version when the third argument is true. The
    // current system here gets no prefix.
    EXPECT_EQ(InstanceMutexName(win98, "Tavelle is running", true), "Tavelle is running");
    EXPECT_EQ(InstanceMutexName(win2000, "Tavelle is running", true), "Global\\Tavelle is running");
    EXPECT_EQ(InstanceMutexName(win2000, "Tavelle is running", false), "Tavelle is running");
    EXPECT_EQ(InstanceMutexName(CurrentOsVersion(), "T", true), "T");
}

TEST(InstanceLock, SecondHolderIsRefused) {
    // The process id keeps concurrent test runs from sharing a lock.
    std::string name = "pd-test-lock-" + std::to_string(::getpid());
    // 0 means the lock was taken, 1 means another holder already has it, here the same process.
    EXPECT_EQ(CreateInstanceMutex(name, true), 0);
    EXPECT_EQ(CreateInstanceMutex(name, true), 1);
    ::unlink(InstanceLockPath(name).c_str());
}

}  // namespace
}  // namespace pd
