#pragma once
#include <QString>
#include <functional>

#include "gui/skin/MyDialog.h"

class QLineEdit;

namespace pd {

class SkinButton;

// The dialog that names the voice package to import (dialog template 110): the path field
// (edit 258), Browse (319), OK (1) and Cancel (2).
//
// The caller sets the initial package path (normally the last package imported) and runs the
// dialog; on Accepted, packagePath() is the path as the user typed or picked it:
//   QString path = PackageFileDialog::ChoosePackage(lastPath, defaultRoot, mainWindow);
//   if (!path.isEmpty()) ... import it ...
// OK accepts only a path whose last four characters are ".QKX" in any case (else message
// 10220) and that exists (else message 10012 naming it); the dialog stays open otherwise.
// Browse opens FolderBrowseDialog on the current package path (not the text typed since) with
// the default root as its fallback; unless it is cancelled, its chosen path becomes the
// package path and fills the field. Cancel leaves the package path unchanged.
// Keys and mouse follow SkinDialogInput (Enter in the path field does nothing; Enter on a
// focused button presses it).
// Contract: user-interface thread; run modally; messages go through the core's message port.
class PackageFileDialog : public MyDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 110;
    static constexpr int kPathField = 258;
    static constexpr int kBrowseButton = 319;

    explicit PackageFileDialog(const QString& packagePath = {}, QWidget* parent = nullptr);

    // Where the browser opens when the package path does not exist (default: the home folder).
    void setDefaultRoot(const QString& path) { defaultRoot_ = path; }
    const QString& defaultRoot() const { return defaultRoot_; }
    const QString& packagePath() const { return packagePath_; }
    // Handed to the browser's folder tree (FolderBrowseDialog::setReportGate).
    void setReportGate(std::function<bool()> gate) { reportGate_ = std::move(gate); }

    QLineEdit* pathField() const { return pathField_; }
    SkinButton* okButton() const { return ok_; }
    SkinButton* cancelButton() const { return cancel_; }
    SkinButton* browseButton() const { return browse_; }

    // Runs the dialog over parent starting from lastPath, with defaultRoot as the browser's
    // fallback (empty: the home folder) and reportGate for its folder tree; the accepted
    // path, or an empty string when the user cancelled.
    static QString ChoosePackage(const QString& lastPath, const QString& defaultRoot = {},
                                 QWidget* parent = nullptr,
                                 std::function<bool()> reportGate = {});

public slots:
    // Checks the typed path and ends the dialog only when it names an existing package.
    void accept() override;
    void browse();

private:
    void buildMissingControls();

    QString packagePath_;
    QString defaultRoot_;
    std::function<bool()> reportGate_;
    SkinButton* ok_ = nullptr;
    SkinButton* cancel_ = nullptr;
    SkinButton* browse_ = nullptr;
    QLineEdit* pathField_ = nullptr;
};

}  // namespace pd
