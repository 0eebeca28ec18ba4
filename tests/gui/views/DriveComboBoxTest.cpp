/*
 * Tests DriveComboBox, which lists mounted volumes taken from an injected source and keeps only
 * local ones, with display texts built from label and mount point. It selects the entry that holds
 * a given path and opens it through an injected opener. When opening fails it asks Retry or Cancel
 * through the message port. Its font comes from strings in the string table. The ScopedPorts
 * member supplies scripted strings and message answers, opened_ records every open attempt, and a
 * path listed in failing_ makes the opener fail.
 */
#include "gui/views/DriveComboBox.h"

#include <gtest/gtest.h>

#include "base/MessagePort.h"
#include "gui/UiSupport.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// Per the expected list below, only /, /boot/efi and the three removable volumes are kept; pseudo
// file systems, tmpfs, network mounts and squashfs are all left out.
std::vector<MountedVolume> madeUpMounts() {
    return {
        {"/", "", "ext4", false, 100000000000},
        {"/proc", "", "proc", false, 0},
        {"/sys/fs/cgroup", "", "cgroup2", false, 0},
        {"/run/user/1000", "", "tmpfs", false, 1000000},
        {"/dev/shm", "", "tmpfs", false, 1000000},
        {"/home/me/share", "SHARE", "nfs4", false, 5000000000},
        {"/mnt/remote", "", "fuse.sshfs", false, 5000000000},
        {"/mnt/win", "WIN", "cifs", false, 5000000000},
        {"/snap/core/1", "", "squashfs", false, 1000000},
        {"/media/me/TINY", "TINY", "vfat", true, 1440000},
        {"/media/me/CARD", "CARD", "vfat", true, 2000000000},
        {"/run/media/me/STICK", "STICK", "exfat", true, 8000000000},
        {"/boot/efi", "", "vfat", false, 500000000},
    };
}

class DriveComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        combo_.setVolumeSource(madeUpMounts);
        combo_.setDriveOpener([this](const QString& path) {
            opened_ << path;
            return !failing_.contains(path);
        });
    }

    // Members are initialised in declaration order, so the application exists before combo_ is
    // constructed.
    QApplication& app_ = test::EnsureApp();
    test::ScopedPorts ports_;
    DriveComboBox combo_;
    QStringList opened_;
    QStringList failing_;
};

TEST_F(DriveComboBoxTest, ListsLocalVolumesWithLabelAndMountPoint) {
    // An empty path fills the list but opens nothing and leaves no entry selected.
    EXPECT_FALSE(combo_.setUp(QString()));
    EXPECT_TRUE(opened_.isEmpty());
    EXPECT_EQ(combo_.currentEntry(), -1);

    struct Expected {
        const char* path;
        const char* text;
        bool removable;
    } expected[] = {
        {"/", " (/)", false},
        {"/boot/efi/", " (/boot/efi)", false},
        {"/media/me/CARD/", "CARD (/media/me/CARD)", true},
        {"/media/me/TINY/", "MSG10077 (/media/me/TINY)", true},  // under 2 000 000 bytes
        {"/run/media/me/STICK/", "STICK (/run/media/me/STICK)", true},
    };
    // Entries come out sorted by mount point, each path with a trailing slash; an empty label
    // leaves the text starting with a space before the parentheses.
    ASSERT_EQ(combo_.entries().size(), std::size(expected));
    ASSERT_EQ(combo_.count(), static_cast<int>(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const DriveEntry& e = combo_.entries()[i];
        EXPECT_EQ(e.path, expected[i].path);
        EXPECT_EQ(e.displayText, expected[i].text);
        EXPECT_EQ(e.removable, expected[i].removable) << expected[i].path;
        EXPECT_EQ(combo_.itemText(static_cast<int>(i)), expected[i].text);
    }
}

TEST_F(DriveComboBoxTest, SelectsTheVolumeHoldingAPathAndOffersRetryWhenItCannotBeOpened) {
    // The volume with the deepest mount point holding the path, /media/me/CARD at entry 2, is
    // selected and opened once.
    ASSERT_TRUE(combo_.setUp("/media/me/CARD/SD_VOICE/SD_VC001"));
    EXPECT_EQ(opened_, QStringList({"/media/me/CARD/"}));
    EXPECT_EQ(combo_.currentEntry(), 2);
    EXPECT_EQ(combo_.currentIndex(), 2);
    EXPECT_EQ(combo_.currentPath(), "/media/me/CARD/");
    EXPECT_EQ(combo_.entryHolding("/home/me/x.qkx"), 0);
    // Matching goes by whole path components, so CARDS falls back to the root entry.
    EXPECT_EQ(combo_.entryHolding("/media/me/CARDS"), 0);  // not below /media/me/CARD
    EXPECT_EQ(combo_.entryHolding("/boot/efi"), 1);

    // An empty card: Retry tries again, Cancel returns to the volume chosen before.
    ports_.strings.set(10248, "Drive %1 cannot be opened.");
    // The answers are used in order: the first failure gets Retry, the second attempt fails too
    // and gets Cancel.
    ports_.messages.scriptAnswers({IdRetry, IdCancel});
    failing_ << "/media/me/TINY/";
    opened_.clear();
    // The combo already shows index 3, as after the user's pick, so the Cancel must visibly set it
    // back to 2.
    combo_.setCurrentIndex(3);  // as the user's pick shows it
    EXPECT_FALSE(combo_.selectEntry(3));
    EXPECT_EQ(opened_, QStringList({"/media/me/TINY/", "/media/me/TINY/"}));
    ASSERT_EQ(ports_.messages.shown.size(), 2u);
    // %1 is filled with the mount point without its trailing slash.
    EXPECT_EQ(ports_.messages.shown[0].text, "Drive /media/me/TINY cannot be opened.");
    EXPECT_EQ(ports_.messages.shown[0].flags, box::RetryCancel | box::IconError);
    EXPECT_EQ(combo_.currentIndex(), 2);
    EXPECT_EQ(combo_.currentEntry(), 2);

    // Retry that succeeds.
    ports_.messages.scriptAnswers({IdRetry});
    int attempts = 0;
    // The opener fails on the first attempt and succeeds on the second, after the scripted Retry.
    combo_.setDriveOpener([&](const QString&) { return ++attempts == 2; });
    EXPECT_TRUE(combo_.selectEntry(4));
    EXPECT_EQ(combo_.currentEntry(), 4);
}

TEST_F(DriveComboBoxTest, FontComesFromTheStringsOnceAnEntryIsSelected) {
    ports_.strings.set(10423, "DejaVu Sans");
    ports_.strings.set(10424, "15");
    combo_.setUp(QString());
    QFont before = combo_.font();
    combo_.setLanguageFont(1);  // nothing selected: unchanged
    EXPECT_EQ(combo_.font(), before);

    combo_.setUp("/");
    struct Case {
        const char* height;
        int pixels;
    } cases[] = {{"15", 15}, {"0", 12}, {"-4", 12}, {"", 12}};
    // String 10424 gives the pixel size; zero, a negative number or an empty string falls back to
    // 12.
    for (const Case& c : cases) {
        ports_.strings.set(10424, c.height);
        combo_.setLanguageFont(2);
        EXPECT_EQ(combo_.font().family(), "DejaVu Sans");
        EXPECT_EQ(combo_.font().pixelSize(), c.pixels) << c.height;
    }
}

}  // namespace
}  // namespace pd
