#pragma once
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <functional>

namespace pd {

// The folder tree of the package browser: one top item for the root folder (its text is the
// root path without the trailing '/'), the folders below it read lazily from disk, and, when
// show files is on, the voice packages (names ending in ".QKX" in any case) after the folders
// of each folder. Folders and files are each sorted by name ignoring case (names equal but
// for case keep the order the folder listing gave them); hidden folders are listed; special
// files (devices, pipes, sockets) and dangling links are not.
//
// A folder that may have children carries one placeholder child (empty text) until it is
// expanded, so it shows an expand button: it has a sub-folder (hidden ones too) or, with
// show files on, any file that is not hidden (not only packages; such a folder may open onto
// nothing). Expanding reads the folder again; collapsing drops its children for a
// placeholder, so every expansion shows the disk as it is then.
//
// Items keep no data beyond their text: an item's path is the texts from the top item down,
// joined by '/'. The caret item is painted on RGB(255, 194, 76), every other label on the
// list background RGB(237, 239, 250), text in black. Right clicks do nothing.
// Changing the caret item emits caretPathChanged with its path, but only while the report
// gate says so (the package import that opened the browser is running); without a gate,
// always.
// Contract: user-interface thread.
class FolderTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit FolderTreeCtrl(QWidget* parent = nullptr);

    // Stores the root path and rebuilds the tree (wait cursor meanwhile): the top item,
    // its contents, and the root selected. A root that does not exist leaves the tree empty.
    void setRoot(const QString& path);
    const QString& rootPath() const { return root_; }

    // Expands the tree down to path, reading every folder on the way afresh, and makes its
    // item the caret item. Components match exactly, or ignoring case when no name matches
    // exactly. false (nothing selected; the folders matched so far stay expanded) when path
    // is not below the root or an item along it is missing.
    bool selectPath(const QString& path);

    // The path of an item: the top item gives the root path without its trailing '/' ("/"
    // for the file system root), an item below it that path, '/', and its name.
    QString pathOfItem(const QTreeWidgetItem* item) const;

    // Whether voice packages are listed; takes effect at the next fill. Off at construction.
    void setShowFiles(bool show) { showFiles_ = show; }
    bool showFiles() const { return showFiles_; }

    // Caret changes are reported only while gate() is true; an empty gate reports them all.
    void setReportGate(std::function<bool()> gate) { reportGate_ = std::move(gate); }

    // True for a name whose last four characters are ".QKX" in any case.
    static bool IsPackageName(const QString& name);
    // Whether a folder gets an expand button (see above).
    bool hasChildren(const QString& folderPath) const;
    // True for the placeholder child of an unexpanded folder.
    static bool IsPlaceholder(const QTreeWidgetItem* item);

signals:
    void caretPathChanged(const QString& path);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    enum Kind { Folder = 0, File = 1, Placeholder = 2 };

    QTreeWidgetItem* insertItem(QTreeWidgetItem* parent, const QString& path, Kind kind);
    void fill(QTreeWidgetItem* item);
    void onExpanded(QTreeWidgetItem* item);
    void onCollapsed(QTreeWidgetItem* item);
    // Expands the item with its contents read again.
    void refresh(QTreeWidgetItem* item);
    static void addPlaceholder(QTreeWidgetItem* item);
    static QTreeWidgetItem* findChild(QTreeWidgetItem* parent, const QString& name);

    QString root_;
    bool showFiles_ = false;
    std::function<bool()> reportGate_;
};

}  // namespace pd
