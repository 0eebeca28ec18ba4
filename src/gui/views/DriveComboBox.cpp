/*
 * Lists the mounted volumes in an owner-drawn combo box and makes the chosen one the process's
 * current directory. setUp takes volumes from the replaceable source, filters, deduplicates and
 * sorts them, then fills entries_ and the combo items in the same order, so an item index is also
 * an entries_ index. selectEntry runs the replaceable opener inside the Retry/Cancel loop, and
 * current_ records the last success. drawEntry paints both the drop-down rows (through
 * DriveItemDelegate) and the closed field (through paintEvent).
 */
#include "gui/views/DriveComboBox.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPainter>
#include <QSet>
#include <QStorageInfo>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <algorithm>

#include "base/ErrorReport.h"
#include "base/MessagePort.h"
#include "base/Ports.h"
#include "gui/skin/SkinResources.h"
#include "platform/Volume.h"

namespace pd {
namespace {

const QColor kListBackground(237, 239, 250);
const QColor kSelectionBackground(255, 194, 76);
const QColor kSelectionText(28, 36, 82);
constexpr int kItemHeight = 16;
// Removable media smaller than this are shown by the floppy text (string 10077).
constexpr qint64 kSmallMediumBytes = 2000000;

// Type names that IsListedVolume rejects as network mounts; like the pseudo set below, it is built
// once on first use.
const QSet<QString>& networkTypes() {
    static const QSet<QString> types = {"nfs",         "nfs4",           "cifs",        "smb",
                                        "smb3",        "smbfs",          "ncpfs",       "afs",
                                        "coda",        "ceph",           "glusterfs",   "lustre",
                                        "9p",          "sshfs",          "davfs",       "ocfs2",
                                        "gfs2",        "fuse.sshfs",     "fuse.rclone", "fuse.s3fs",
                                        "fuse.davfs2", "fuse.glusterfs", "fuse.ceph"};
    return types;
}

const QSet<QString>& pseudoTypes() {
    static const QSet<QString> types = {"proc",         "sysfs",
                                        "tmpfs",        "devtmpfs",
                                        "devpts",       "ramfs",
                                        "cgroup",       "cgroup2",
                                        "securityfs",   "debugfs",
                                        "tracefs",      "configfs",
                                        "pstore",       "bpf",
                                        "mqueue",       "hugetlbfs",
                                        "fusectl",      "autofs",
                                        "binfmt_misc",  "efivarfs",
                                        "nsfs",         "rpc_pipefs",
                                        "selinuxfs",    "squashfs",
                                        "rootfs",       "fuse.gvfsd-fuse",
                                        "fuse.portal",  "fuse.lxcfs",
                                        "fuse.snapfuse"};
    return types;
}

// The '/' check keeps siblings apart: "/run/media" is below "/run", "/runner" is not. Both
// arguments are expected without a trailing '/'.
bool isBelow(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + "/");
}

QString withSeparator(QString path) {
    if (!path.endsWith('/')) path += '/';
    return path;
}

// Strips trailing '/' but keeps a lone root: "/media/x//" gives "/media/x", "/" stays "/".
QString withoutSeparator(QString path) {
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    return path;
}

// Draws one entry: the icon at x + 4, the text at x + 24, both in a 16-pixel line; selected
// entries get dark text on the selection colour behind the characters and a faded icon.
void drawEntry(QPainter* p, QRect rect, const QString& text, const QIcon& icon, bool selected,
               bool inDropDown, bool last) {
    p->save();
    if (!selected) {
        p->fillRect(rect, kListBackground);
        if (inDropDown) {
            // Sunken edges on the left and right, and below the last entry.
            p->setPen(QColor(128, 128, 128));
            p->drawLine(rect.topLeft(), rect.bottomLeft());
            p->setPen(Qt::white);
            p->drawLine(rect.topRight(), rect.bottomRight());
            if (last) p->drawLine(rect.bottomLeft(), rect.bottomRight());
        }
    }
    // Two pixels on the right are kept clear, and the clip stops a long label from spilling past
    // the entry.
    rect.setRight(rect.right() - 2);
    p->setClipRect(rect);
    QRect textRect(rect.x() + 24, rect.y(), std::max(0, rect.right() - rect.x() - 24), kItemHeight);
    QFontMetrics fm(p->font());
    if (selected) {
        // The selection colour covers only the text's own width and font height, centred in the
        // 16-pixel line, and is cut to the text area when the text is longer.
        QRect behind(textRect.x(), textRect.y() + (kItemHeight - fm.height()) / 2,
                     fm.horizontalAdvance(text), fm.height());
        p->fillRect(behind.intersected(textRect), kSelectionBackground);
        p->setPen(kSelectionText);
    } else {
        p->setPen(Qt::black);
    }
    p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    if (!icon.isNull()) {
        if (selected) p->setOpacity(0.5);
        icon.paint(p, QRect(rect.x() + 4, rect.y(), 16, 16));
    }
    p->restore();
}

class DriveItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // A row with the focus is drawn as selected too, so the row under the keyboard cursor in
        // the open list gets the selected look.
        bool selected = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
        bool last = index.row() == index.model()->rowCount() - 1;
        // A row whose rectangle starts at x 0 is taken as a drop-down row and gets the sunken
        // edges; the last row also gets the bottom edge.
        drawEntry(p, option.rect, index.data(Qt::DisplayRole).toString(),
                  index.data(Qt::DecorationRole).value<QIcon>(), selected, option.rect.x() == 0,
                  last);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
    }
};

}  // namespace

QColor DriveComboBox::selectionText() {
    return kSelectionText;
}

QColor DriveComboBox::selectionBackground() {
    return kSelectionBackground;
}

std::vector<MountedVolume> SystemVolumes() {
    std::vector<MountedVolume> out;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
        if (!s.isValid() || !QFileInfo(s.rootPath()).isDir()) continue;
        MountedVolume v;
        v.mountPoint = s.rootPath();
        v.label = s.name();
        v.fileSystemType = QString::fromLatin1(s.fileSystemType());
        v.bytesTotal = s.bytesTotal();
        v.removable = IsRemovableDrive(v.mountPoint.toStdString());
        out.push_back(v);
    }
    return out;
}

bool IsListedVolume(const MountedVolume& volume) {
    const QString& type = volume.fileSystemType;
    if (networkTypes().contains(type) || pseudoTypes().contains(type)) return false;
    // The trailing '/' is dropped first so that "/proc/" and "/proc" are judged alike; a mount
    // point that is not absolute is rejected.
    QString mount = withoutSeparator(volume.mountPoint);
    if (!mount.startsWith('/')) return false;
    for (const char* system : {"/proc", "/sys", "/dev", "/snap"})
        if (isBelow(mount, system)) return false;
    // Under /run only removable-media mounts stay: "/run/media/me/CARD" is listed, "/run/lock" is
    // not.
    if (isBelow(mount, "/run") && !isBelow(mount, "/run/media")) return false;
    return true;
}

QString DriveComboBox::DisplayText(const MountedVolume& volume) {
    QString name = volume.label;
    // An unknown (-1) or zero capacity keeps the label, while a removable medium of, say, 1440000
    // bytes shows string 10077 instead. Example: label "CARD" at "/media/me/CARD/" gives "CARD
    // (/media/me/CARD)".
    if (volume.removable && volume.bytesTotal > 0 && volume.bytesTotal < kSmallMediumBytes)
        name = SkinString(10077);
    return QString("%1 (%2)").arg(name, withoutSeparator(volume.mountPoint));
}

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent), source_(SystemVolumes) {
    opener_ = [](const QString& path) { return QDir::setCurrent(path); };
    setItemDelegate(new DriveItemDelegate(this));
    setCursor(Qt::ArrowCursor);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, kListBackground);
    setPalette(pal);
    view()->setPalette(pal);
}

bool DriveComboBox::setUp(const QString& path) {
    std::vector<MountedVolume> volumes = source_ ? source_() : std::vector<MountedVolume>{};
    std::vector<MountedVolume> listed;
    for (const MountedVolume& v : volumes) {
        if (!IsListedVolume(v)) continue;
        // A later mount over the same folder hides the earlier one.
        auto same = std::find_if(listed.begin(), listed.end(), [&](const MountedVolume& l) {
            return withoutSeparator(l.mountPoint) == withoutSeparator(v.mountPoint);
        });
        // Erasing the earlier duplicate keeps only the last volume seen for each mount point; its
        // position is then set by the sort below.
        if (same != listed.end()) listed.erase(same);
        listed.push_back(v);
    }
    // Sorting by the normalised mount point puts "/" first and a folder before the mounts below
    // it, e.g. "/media" before "/media/me/CARD".
    std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
        return withoutSeparator(a.mountPoint) < withoutSeparator(b.mountPoint);
    });

    entries_.clear();
    current_ = -1;
    // The combo emits no signals while its items are replaced; unblocking before selectPath lets
    // that selection signal as usual.
    QSignalBlocker block(this);
    clear();
    QFileIconProvider icons;
    for (const MountedVolume& v : listed) {
        DriveEntry e{withSeparator(v.mountPoint), DisplayText(v), v.removable};
        entries_.push_back(e);
        addItem(icons.icon(v.removable ? QFileIconProvider::Drive : QFileIconProvider::Folder),
                e.displayText);
    }
    setCurrentIndex(-1);
    block.unblock();
    return !path.isEmpty() && selectPath(path);
}

int DriveComboBox::entryHolding(const QString& path) const {
    QString target = withoutSeparator(QDir::cleanPath(path));
    int best = -1;
    qsizetype bestLength = -1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        QString mount = withoutSeparator(entries_[i].path);
        // The root holds every absolute path, and other mounts hold the paths below them. The
        // longest holding mount wins: with "/" and "/media/me/CARD/", the path
        // "/media/me/CARD/voices" picks CARD (length 14 against 1). On a tie the earlier entry
        // stays.
        bool holds = mount == "/" ? target.startsWith('/') : isBelow(target, mount);
        if (holds && mount.size() > bestLength) {
            best = static_cast<int>(i);
            bestLength = mount.size();
        }
    }
    return best;
}

bool DriveComboBox::selectPath(const QString& path) {
    int index = entryHolding(path);
    return index >= 0 && selectEntry(index);
}

bool DriveComboBox::selectEntry(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return false;
    const DriveEntry& entry = entries_[static_cast<size_t>(index)];
    // Loops until the opener succeeds or the user answers anything other than Retry; without an
    // opener every try fails, so the message is shown.
    for (;;) {
        if (opener_ && opener_(entry.path)) {
            setCurrentIndex(index);
            current_ = index;
            return true;
        }
        std::string text = FormatWithName(10248, withoutSeparator(entry.path).toStdString());
        if (messages().showMessage(text, box::RetryCancel | box::IconError) != IdRetry) break;
    }
    // After a cancel the combo shows the last successful entry again, because the user's choice
    // may already have changed the visible index. With no earlier success the display is left as
    // it is.
    if (current_ >= 0) setCurrentIndex(current_);
    return false;
}

QString DriveComboBox::currentPath() const {
    return current_ >= 0 ? entries_[static_cast<size_t>(current_)].path : QString();
}

void DriveComboBox::setLanguageFont(int languageCode) {
    (void)languageCode;  // Qt draws every script from the one face; no character set to pick
    if (currentIndex() < 0) return;
    QFont font(SkinString(10423));
    bool ok = false;
    // The height string is trimmed before parsing, so " 14 " gives 14, while an empty,
    // non-numeric, zero or negative value falls back to 12 pixels.
    int height = SkinString(10424).trimmed().toInt(&ok);
    font.setPixelSize(ok && height > 0 ? height : 12);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    setFont(font);
}

void DriveComboBox::paintEvent(QPaintEvent*) {
    // The frame and arrow as usual; the selection field drawn like a list entry, in the
    // selected style while the list has the focus.
    QPainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // Text and icon are cleared from the option so that the style draws only the frame and arrow;
    // drawEntry draws the field's content below.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    style()->drawComplexControl(QStyle::CC_ComboBox, &opt, &p, this);
    QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    int index = currentIndex();
    if (index < 0) return;
    // The 16-pixel line is centred vertically in the edit field. Focus gives the selected style,
    // and no sunken edges are drawn here.
    QRect line(field.x(), field.y() + (field.height() - kItemHeight) / 2, field.width(),
               kItemHeight);
    drawEntry(&p, line, itemText(index), itemIcon(index), hasFocus(), false, false);
}

void DriveComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    update();
}

void DriveComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    update();
}

}  // namespace pd
