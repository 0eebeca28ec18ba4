#pragma once
#include <QString>
#include <functional>

#include "gui/skin/MyDialog.h"
#include "gui/views/DriveComboBox.h"

class QLineEdit;

namespace pd {

class FolderTreeCtrl;
class SkinButton;

// The package browser (dialog template 111): the drive list (control 242), the folder tree
// with the voice packages listed under their folders (246), the path of the selected item
// (edit 261, shown only: typing in it changes nothing), OK (1) and Cancel (2).
//
// It opens on the start path when that exists: the tree is rooted at the volume that holds
// it (the drive list's entry, which becomes the current one) and the start path is selected.
// Otherwise it opens on the default path (the caller's default root, normally the home
// folder): the tree is rooted there and the drive list shows the volume holding it.
// Every change of the tree's selected item puts that item's path into the path field and
// makes it the chosen path, while the report gate allows it (see setReportGate); picking a
// volume in the drive list roots the tree there.
// OK ends the dialog with the chosen path (QDialog::Accepted); Cancel with Rejected.
// Keys and mouse follow SkinDialogInput.
// Contract: user-interface thread; run modally (exec).
class FolderBrowseDialog : public MyDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 111;
    static constexpr int kPathField = 261;
    static constexpr int kFolderTree = 246;
    static constexpr int kDriveList = 242;

    // volumes: the mount-table reader for the drive list (empty: the system's).
    FolderBrowseDialog(const QString& startPath, const QString& defaultPath,
                       QWidget* parent = nullptr, VolumeSource volumes = {});

    // The tree reports its selection only while gate() is true: the caller passes whether
    // the package import that opened the browser is still running. Empty: always.
    void setReportGate(std::function<bool()> gate);

    // The path of the last selected item (the start path until a selection is made).
    const QString& chosenPath() const { return chosen_; }

    FolderTreeCtrl* folderTree() const { return tree_; }
    DriveComboBox* driveList() const { return drives_; }
    QLineEdit* pathField() const { return pathField_; }
    SkinButton* okButton() const { return ok_; }
    SkinButton* cancelButton() const { return cancel_; }

private:
    void buildMissingControls();
    void openAt(const QString& root, const QString& path, const QString& shown);
    void changeDrive(int index);
    void showChosen(const QString& path);

    QString chosen_;
    QString default_;
    SkinButton* ok_ = nullptr;
    SkinButton* cancel_ = nullptr;
    QLineEdit* pathField_ = nullptr;
    FolderTreeCtrl* tree_ = nullptr;
    DriveComboBox* drives_ = nullptr;
};

}  // namespace pd
