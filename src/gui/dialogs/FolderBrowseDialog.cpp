/*
 * Builds the package browser from its template, creating OK, Cancel, the path field, the tree and
 * the drive list wherever the template has none, and then opens it on the start path or the
 * default path. The constructor's order matters: the controls must exist before their key images,
 * palette and connections are applied, and the drive list is set up before openAt selects a volume
 * in it. Afterwards two signals drive the browser. The tree's caretPathChanged goes to showChosen,
 * which writes the path field and chosen_, and the drive list's activated goes to changeDrive,
 * which roots the tree again.
 */
#include "gui/dialogs/FolderBrowseDialog.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QStorageInfo>

#include "base/Language.h"
#include "gui/skin/SkinButton.h"
#include "gui/skin/SkinDialogInput.h"
#include "gui/skin/SkinLayout.h"
#include "gui/views/FolderTreeCtrl.h"

namespace pd {
namespace {

const QColor kListBackground(237, 239, 250);

// Factory handed to MyDialog for template controls: the tree id and the drive-list id get their
// own classes, and every other id gets nullptr.
QWidget* makeControl(const ControlSpec& desc, QWidget* parent) {
    if (desc.id == FolderBrowseDialog::kFolderTree) return new FolderTreeCtrl(parent);
    if (desc.id == FolderBrowseDialog::kDriveList) return new DriveComboBox(parent);
    return nullptr;
}

}  // namespace

FolderBrowseDialog::FolderBrowseDialog(const QString& startPath, const QString& defaultPath,
                                       QWidget* parent, VolumeSource volumes)
    : MyDialog(kTemplateId, parent, makeControl), chosen_(startPath), default_(defaultPath) {
    setObjectName("FolderBrowseDialog");
    buildMissingControls();
    // Only a non-empty volume source replaces the one the drive list already has.
    if (volumes) drives_->setVolumeSource(std::move(volumes));

    SetDialogKeyImages(cancel_, kCancelKeyArt);
    SetDialogKeyImages(ok_, kOkKeyArt);
    // The keys sit at the bottom right. In the 380 x 360 fallback size, Cancel is at (290, 329)
    // and OK is at (200, 329).
    cancel_->move(width() - 90, height() - 31);
    ok_->move(width() - 180, height() - 31);
    cancel_->show();
    ok_->show();
    connect(ok_, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);

    QPalette pal = tree_->palette();
    pal.setColor(QPalette::Base, kListBackground);
    tree_->setPalette(pal);
    tree_->setShowFiles(true);
    connect(tree_, &FolderTreeCtrl::caretPathChanged, this, &FolderBrowseDialog::showChosen);

    drives_->setUp(QString());
    QString start = startPath;
    // The start path counts only when it is non-empty and exists. Its root is the drive list's
    // entry holding it, or failing that the storage root QStorageInfo reports.
    if (!start.isEmpty() && QFileInfo::exists(start)) {
        // The volume holding the start path, as the drive list knows it.
        int entry = drives_->entryHolding(start);
        QString root = entry >= 0 ? drives_->entries()[static_cast<size_t>(entry)].path
                                  : QStorageInfo(start).rootPath();
        openAt(root, start, start);
    } else {
        openAt(default_, default_, default_);
    }
    drives_->setLanguageFont(languageCode());
    connect(drives_, &QComboBox::activated, this, &FolderBrowseDialog::changeDrive);

    SkinDialogInput::install(this);
}

void FolderBrowseDialog::buildMissingControls() {
    // With no valid template the dialog gets a fixed 380 x 360 size, and the fallback geometries
    // below are laid out for it.
    if (!dialogTemplate().isValid()) setFixedSize(380, 360);
    ok_ = controlAs<SkinButton>(1);
    if (!ok_) {
        addControl(1, ok_ = new SkinButton(this, 1));
        ok_->setText("OK");
        ok_->resize(82, 24);
    }
    cancel_ = controlAs<SkinButton>(2);
    if (!cancel_) {
        addControl(2, cancel_ = new SkinButton(this, 2));
        cancel_->setText("Cancel");
        cancel_->resize(82, 24);
    }
    pathField_ = controlAs<QLineEdit>(kPathField);
    if (!pathField_) {
        addControl(kPathField, pathField_ = new QLineEdit(this));
        pathField_->setGeometry(96, 290, 268, 22);
    }
    tree_ = controlAs<FolderTreeCtrl>(kFolderTree);
    if (!tree_) {
        addControl(kFolderTree, tree_ = new FolderTreeCtrl(this));
        tree_->setGeometry(16, 44, 348, 236);
    }
    drives_ = controlAs<DriveComboBox>(kDriveList);
    if (!drives_) {
        addControl(kDriveList, drives_ = new DriveComboBox(this));
        drives_->setGeometry(96, 12, 268, 22);
    }
}

// The tree is rooted and selected before the drive list follows the root; the path field is
// written last with shown.
void FolderBrowseDialog::openAt(const QString& root, const QString& path, const QString& shown) {
    tree_->setRoot(root);
    tree_->selectPath(path);
    drives_->selectPath(root);
    pathField_->setText(shown);
}

void FolderBrowseDialog::changeDrive(int index) {
    // A negative index (no entry), or an entry that selectEntry refuses, leaves the tree as it
    // was.
    if (index < 0) return;
    if (!drives_->selectEntry(index)) return;
    // The tree is rooted at the volume just made current; selecting its top item reports
    // the volume's path into the path field and the chosen path.
    tree_->setRoot(drives_->currentPath());
}

void FolderBrowseDialog::setReportGate(std::function<bool()> gate) {
    tree_->setReportGate(std::move(gate));
}

void FolderBrowseDialog::showChosen(const QString& path) {
    pathField_->setText(path);
    chosen_ = path;
}

}  // namespace pd
