#pragma once
#include <QColor>
#include <QComboBox>
#include <QIcon>
#include <QString>
#include <functional>
#include <vector>

namespace pd {

// One mounted file system as the mount table describes it.
struct MountedVolume {
    QString mountPoint;      // "/media/me/CARD" ("/" for the root file system)
    QString label;           // the volume label; empty when it has none
    QString fileSystemType;  // "vfat", "ext4", "nfs4", ...
    bool removable = false;  // on a removable, SD/MMC or USB device
    qint64 bytesTotal = -1;  // capacity; -1 when unknown
};

// Where the drive list takes its volumes from. The default reads the system's mount table
// (QStorageInfo::mountedVolumes) and gives only mount points that are folders.
using VolumeSource = std::function<std::vector<MountedVolume>()>;
std::vector<MountedVolume> SystemVolumes();

// True for a volume the drive list shows: not a network file system (NFS, SMB/CIFS, SSHFS,
// ...), not a pseudo or memory file system (proc, sysfs, tmpfs, cgroup, squashfs images, ...),
// and not mounted below /proc, /sys, /dev, /snap or /run (except /run/media, where removable
// media are mounted).
bool IsListedVolume(const MountedVolume& volume);

// One entry of the drive list.
struct DriveEntry {
    QString path;         // the mount point with a trailing '/': "/", "/media/me/CARD/"
    QString displayText;  // "<label> (<mount point>)" or " (<mount point>)"
    bool removable = false;
};

// The drive list of the package browser: an owner-drawn drop-down list of the mounted
// volumes, each with its icon, label and mount point, in the program's list colours
// (background RGB(237, 239, 250); the selected entry's text in yellow on RGB(255, 194, 76)),
// items 16 pixels high.
//
// Selecting an entry makes its volume the current directory of the process (the folder tree
// is then rooted there). When the volume cannot be entered (an emptied card reader, a stale
// mount), message 10248 naming the mount point asks Retry or Cancel; Cancel puts the list
// back to the entry selected before and leaves the current directory as it was.
// Only user choices emit QComboBox::activated; the owner connects to that.
// Contract: user-interface thread. Messages go through the core's message port.
class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    // Makes a volume's mount point current; false when it cannot be entered.
    using DriveOpener = std::function<bool(const QString& path)>;

    explicit DriveComboBox(QWidget* parent = nullptr);

    // The selected entry's text and the colour behind it: dark text on the orange selection,
    // so that the chosen drive stays legible.
    static QColor selectionText();
    static QColor selectionBackground();

    // Replaces the mount-table reader (tests, other platforms).
    void setVolumeSource(VolumeSource source) { source_ = std::move(source); }
    // Replaces the way a volume is made current (default: QDir::setCurrent).
    void setDriveOpener(DriveOpener opener) { opener_ = std::move(opener); }

    // Lists the volumes again and, unless path is empty, selects the volume that holds path
    // (its mount point is the longest one that path lies below). Returns whether an entry was
    // selected.
    bool setUp(const QString& path);
    // Makes entry index current (with the Retry/Cancel message on failure). true on success.
    bool selectEntry(int index);
    // Selects the entry of the volume holding path; false when none holds it or it fails.
    bool selectPath(const QString& path);
    // The index of the entry whose volume holds path, -1 when none does.
    int entryHolding(const QString& path) const;

    // The list's font: face from string 10423, pixel height from string 10424 (12 when that
    // is not a positive number). Only when an entry is selected.
    void setLanguageFont(int languageCode);

    const std::vector<DriveEntry>& entries() const { return entries_; }
    // The entry last selected successfully, -1 before that.
    int currentEntry() const { return current_; }
    // Its path, empty when there is none.
    QString currentPath() const;

    // The display text of a volume.
    static QString DisplayText(const MountedVolume& volume);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    VolumeSource source_;
    DriveOpener opener_;
    std::vector<DriveEntry> entries_;
    int current_ = -1;
};

}  // namespace pd
