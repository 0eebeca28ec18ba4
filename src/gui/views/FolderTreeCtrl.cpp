/*
 * Shows a folder tree below one root, read from disk lazily. A folder that may have contents
 * carries a placeholder child. Expanding it makes onExpanded replace its children with a fresh
 * fill, and collapsing it makes onCollapsed put the placeholder back. refresh forces that cycle,
 * and selectPath walks from the top item through findChild, refreshing each folder on the way.
 * Items store no paths; pathOfItem rebuilds them from the item texts.
 */
#include "gui/views/FolderTreeCtrl.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace pd {
namespace {

const QColor kListBackground(237, 239, 250);
const QColor kCaretBackground(255, 194, 76);
constexpr int kKindRole = Qt::UserRole;

QString withoutSeparator(QString path) {
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    return path;
}

bool lessIgnoringCase(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

const QFileIconProvider& iconProvider() {
    static QFileIconProvider provider;
    return provider;
}

// Switches painting off for a scope and restores the state it found.
class UpdatesOff {
public:
    // The previous state is restored rather than painting being switched on, so nested uses
    // (selectPath around fill) keep painting off until the outermost scope ends.
    explicit UpdatesOff(QWidget* widget) : widget_(widget), was_(widget->updatesEnabled()) {
        widget_->setUpdatesEnabled(false);
    }
    ~UpdatesOff() { widget_->setUpdatesEnabled(was_); }

private:
    QWidget* widget_;
    bool was_;
};

// Paints the label of every item over the standard drawing: the caret item on the selection
// colour, the others on the list background, text in black 2 pixels right and 1 down.
class FolderItemDelegate : public QStyledItemDelegate {
public:
    explicit FolderItemDelegate(QTreeWidget* tree) : QStyledItemDelegate(tree), tree_(tree) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        p->save();
        p->setClipRect(opt.rect);
        QRect row = opt.rect;
        // The icon and label are painted here by hand: the 16-pixel icon 1 pixel in from the left
        // and centred in the row, the label at x + 20.
        if (!opt.icon.isNull())
            opt.icon.paint(p, QRect(row.x() + 1, row.y() + (row.height() - 16) / 2, 16, 16));
        QFontMetrics fm(opt.font);
        int height = fm.height() + 2;
        // The label box is the text's width plus 5 and the font height plus 2, centred vertically,
        // so only the text area is coloured and not the whole row.
        QRect label(row.x() + 20, row.y() + (row.height() - height) / 2,
                    fm.horizontalAdvance(opt.text) + 5, height);
        bool caret = index == tree_->currentIndex();
        p->fillRect(label, caret ? kCaretBackground : kListBackground);
        p->setFont(opt.font);
        p->setPen(Qt::black);
        p->drawText(label.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    opt.text);
        p->restore();
    }

private:
    QTreeWidget* tree_;
};

}  // namespace

FolderTreeCtrl::FolderTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::NoContextMenu);
    setItemDelegate(new FolderItemDelegate(this));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, kListBackground);
    // Only the caret item's label is marked (by the delegate), not the whole row.
    pal.setColor(QPalette::Highlight, kListBackground);
    pal.setColor(QPalette::HighlightedText, Qt::black);
    setPalette(pal);
    connect(this, &QTreeWidget::itemExpanded, this, &FolderTreeCtrl::onExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &FolderTreeCtrl::onCollapsed);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                // A null current item (for example after clear) emits nothing, and the gate is
                // asked again on every change.
                if (current && (!reportGate_ || reportGate_()))
                    emit caretPathChanged(pathOfItem(current));
            });
}

bool FolderTreeCtrl::IsPackageName(const QString& name) {
    return name.right(4).toUpper() == ".QKX";
}

bool FolderTreeCtrl::IsPlaceholder(const QTreeWidgetItem* item) {
    return item && item->data(0, kKindRole).toInt() == Placeholder;
}

void FolderTreeCtrl::setRoot(const QString& path) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    root_ = path;
    clear();
    setIconSize(QSize(16, 16));
    // A root that does not exist yields no top item, so the tree stays empty; root_ is stored
    // either way.
    if (QTreeWidgetItem* top = insertItem(nullptr, path, Folder)) {
        addPlaceholder(top);  // selecting the root expands it, which reads the folder once
        selectPath(path);
    }
    QApplication::restoreOverrideCursor();
}

QTreeWidgetItem* FolderTreeCtrl::insertItem(QTreeWidgetItem* parent, const QString& path,
                                            Kind kind) {
    QFileInfo info(path);
    if (!info.exists()) return nullptr;
    auto* item = new QTreeWidgetItem;
    // The top item shows the whole root path and every child only its own name; pathOfItem relies
    // on this to rebuild paths.
    item->setText(0, parent ? info.fileName() : withoutSeparator(path));
    item->setData(0, kKindRole, kind);
    item->setIcon(0, kind == Folder ? iconProvider().icon(QFileIconProvider::Folder)
                                    : iconProvider().icon(info));
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    return item;
}

void FolderTreeCtrl::addPlaceholder(QTreeWidgetItem* item) {
    auto* placeholder = new QTreeWidgetItem;
    placeholder->setData(0, kKindRole, Placeholder);
    item->addChild(placeholder);
}

bool FolderTreeCtrl::hasChildren(const QString& folderPath) const {
    // Unlike fill, this counts system entries too. A non-folder counts only when show files is on
    // and it is not hidden, and the first hit ends the scan.
    QDirIterator it(folderPath,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        QFileInfo info = it.fileInfo();
        if (info.isDir()) return true;
        if (showFiles_ && !info.isHidden()) return true;
    }
    return false;
}

void FolderTreeCtrl::fill(QTreeWidgetItem* item) {
    QString path = pathOfItem(item);
    QDir dir(path);
    // Without QDir::System: device files, pipes, sockets and dangling links stay out.
    const QFileInfoList all = dir.entryInfoList(
        QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    QStringList folders, files;
    for (const QFileInfo& info : all) {
        if (info.isDir())
            folders << info.absoluteFilePath();
        else if (showFiles_)
            files << info.absoluteFilePath();
    }
    // Case is ignored in the order, so "beta" sorts before "Gamma"; names that differ only in case
    // keep the listing's order.
    std::stable_sort(folders.begin(), folders.end(), lessIgnoringCase);
    std::stable_sort(files.begin(), files.end(), lessIgnoringCase);

    UpdatesOff off(this);
    for (const QString& folder : folders) {
        QTreeWidgetItem* child = insertItem(item, folder, Folder);
        // A sub-folder gets a placeholder only when hasChildren finds something in it, so an empty
        // folder shows no expand button.
        if (child && hasChildren(folder)) addPlaceholder(child);
    }
    if (showFiles_) {
        for (const QString& file : files)
            if (IsPackageName(file)) insertItem(item, file, File);
    }
}

void FolderTreeCtrl::onExpanded(QTreeWidgetItem* item) {
    // Files and placeholders are not filled. A folder's old children, placeholder included, are
    // deleted before the folder is read again.
    if (item->data(0, kKindRole).toInt() != Folder) return;
    qDeleteAll(item->takeChildren());
    fill(item);
}

void FolderTreeCtrl::onCollapsed(QTreeWidgetItem* item) {
    if (item->data(0, kKindRole).toInt() != Folder) return;
    // The caret moves up to the collapsed folder instead of vanishing with its children.
    for (QTreeWidgetItem* i = currentItem(); i; i = i->parent()) {
        if (i->parent() == item) {
            setCurrentItem(item);
            break;
        }
    }
    qDeleteAll(item->takeChildren());
    addPlaceholder(item);
}

void FolderTreeCtrl::refresh(QTreeWidgetItem* item) {
    if (item->data(0, kKindRole).toInt() != Folder) return;
    // Collapsing first when the item is expanded routes it through onCollapsed and then
    // onExpanded, so the contents are read afresh.
    if (item->isExpanded()) item->setExpanded(false);
    item->setExpanded(true);
}

QString FolderTreeCtrl::pathOfItem(const QTreeWidgetItem* item) const {
    if (!item) return {};
    QStringList parts;
    for (const QTreeWidgetItem* i = item; i; i = i->parent()) parts.prepend(i->text(0));
    QString path = parts.takeFirst();
    for (const QString& part : parts) {
        // No '/' is added after a text that already ends in one, so root "/" and child "home" give
        // "/home", and "/media/me/CARD" with "voices" gives "/media/me/CARD/voices".
        if (!path.endsWith('/')) path += '/';
        path += part;
    }
    return withoutSeparator(path);
}

QTreeWidgetItem* FolderTreeCtrl::findChild(QTreeWidgetItem* parent, const QString& name) {
    // The exact pass runs over all children before the pass that ignores case. So for "voices", an
    // exact "voices" wins over an earlier "Voices".
    for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem* child = parent->child(i);
            if (!IsPlaceholder(child) && QString::compare(child->text(0), name, cs) == 0)
                return child;
        }
    }
    return nullptr;
}

bool FolderTreeCtrl::selectPath(const QString& path) {
    QTreeWidgetItem* top = topLevelItem(0);
    if (!top || path.isEmpty()) return false;
    QString target = QDir::cleanPath(path);
    QString root = withoutSeparator(top->text(0));

    QString rest;
    if (root == "/") {
        if (!target.startsWith('/')) return false;
        rest = target.mid(1);
    } else {
        // The character after the root must be '/', or the path must end there, so root "/data"
        // does not accept "/database".
        bool under = target.size() == root.size() ||
                     (target.size() > root.size() && target.at(root.size()) == '/');
        if (!under || (target.left(root.size()) != root &&
                       QString::compare(target.left(root.size()), root, Qt::CaseInsensitive)))
            return false;
        // rest starts with '/' or is empty. Empty parts are skipped by the split, so a target
        // equal to the root selects the top item.
        rest = target.mid(root.size());
    }

    QTreeWidgetItem* item = top;
    {
        // Painting is off while each folder on the way is refreshed; an early return on a missing
        // name still restores it when the scope ends.
        UpdatesOff off(this);
        refresh(item);
        for (const QString& name : rest.split('/', Qt::SkipEmptyParts)) {
            item = findChild(item, name);
            if (!item) return false;
            refresh(item);
        }
    }
    setCurrentItem(item);
    scrollToItem(item);
    return true;
}

void FolderTreeCtrl::mousePressEvent(QMouseEvent* event) {
    // Right-button presses, releases and double clicks are accepted and dropped, so they neither
    // move the caret nor expand items.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void FolderTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

void FolderTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

}  // namespace pd
