/*
 * Runs the modal dialog that names a voice package to import. Each control comes from the dialog
 * template when the template has it, and is built in code otherwise. The constructor then places
 * the skinned buttons relative to the dialog's size and wires them. Browse replaces the package
 * path with the browser's choice, and accept checks the typed text before the dialog ends.
 * ChoosePackage builds, configures and runs one dialog and returns its path. buildMissingControls
 * must run before the constructor touches any button or the path field.
 */
#include "gui/dialogs/PackageFileDialog.h"

#include <QFileInfo>
#include <QLineEdit>
#include <functional>

#include "base/ErrorReport.h"
#include "base/MessagePort.h"
#include "base/Ports.h"
#include "gui/dialogs/FolderBrowseDialog.h"
#include "gui/skin/SkinButton.h"
#include "gui/skin/SkinDialogInput.h"
#include "gui/skin/SkinLayout.h"
#include "platform/Paths.h"

namespace pd {
namespace {

// Returns the template's button when one was found. Otherwise it makes an 82×24 button at pos with
// the given text and registers it under id through add, so later lookups by id find it.
SkinButton* ensureButton(MyDialog* dialog, SkinButton* found, int id, const char* text,
                         const QPoint& pos, const std::function<void(int, QWidget*)>& add) {
    if (found) return found;
    auto* b = new SkinButton(dialog, id);
    b->setText(text);
    b->setGeometry(QRect(pos, QSize(82, 24)));
    add(id, b);
    return b;
}

}  // namespace

PackageFileDialog::PackageFileDialog(const QString& packagePath, QWidget* parent)
    : MyDialog(kTemplateId, parent),
      packagePath_(packagePath),
      defaultRoot_(QString::fromStdString(HomeFolder())) {
    setObjectName("PackageFileDialog");
    buildMissingControls();

    // Buttons are placed from the right and bottom edges. With the 380×124 fallback size, Cancel
    // lands at (290, 93) and OK at (200, 93), and Browse keeps its template y but moves to x 290.
    int w = width(), h = height();
    SetDialogKeyImages(cancel_, kCancelKeyArt);
    cancel_->show();
    cancel_->move(w - 90, h - 31);
    SetDialogKeyImages(ok_, kOkKeyArt);
    ok_->show();
    ok_->move(w - 180, h - 31);
    SetDialogKeyImages(browse_, kBrowseKeyArt);
    browse_->show();
    browse_->move(w - 90, browse_->y());
    pathField_->setText(packagePath_);

    connect(ok_, &QAbstractButton::clicked, this, &PackageFileDialog::accept);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(browse_, &QAbstractButton::clicked, this, &PackageFileDialog::browse);
    SkinDialogInput::install(this);
}

void PackageFileDialog::buildMissingControls() {
    // Without a valid template the dialog gets a fixed 380×124 size, which the fallback control
    // positions below fit.
    if (!dialogTemplate().isValid()) setFixedSize(380, 124);
    auto add = [this](int id, QWidget* w) { addControl(id, w); };
    ok_ = ensureButton(this, controlAs<SkinButton>(1), 1, "OK", {200, 93}, add);
    cancel_ = ensureButton(this, controlAs<SkinButton>(2), 2, "Cancel", {290, 93}, add);
    browse_ = ensureButton(this, controlAs<SkinButton>(kBrowseButton), kBrowseButton, "Browse...",
                           {290, 36}, add);
    // The path field is looked up by its id like the buttons. It is made at (16, 36), 266 wide,
    // only when the template lacks it.
    pathField_ = controlAs<QLineEdit>(kPathField);
    if (!pathField_) {
        addControl(kPathField, pathField_ = new QLineEdit(this));
        pathField_->setGeometry(16, 36, 266, 24);
    }
}

void PackageFileDialog::browse() {
    // The browser starts from packagePath_, not from the field's current text. A rejected browse
    // leaves both the path and the field as they were.
    FolderBrowseDialog browser(packagePath_, defaultRoot_, this);
    browser.setReportGate(reportGate_);
    if (browser.exec() == QDialog::Rejected) return;
    packagePath_ = browser.chosenPath();
    pathField_->setText(packagePath_);
}

void PackageFileDialog::accept() {
    QString typed = pathField_->text();
    // The suffix is checked before existence, so a missing file without the suffix shows only
    // 10220. For example, "voice.qkx" passes this test, while an empty field or "qkx" (right(4)
    // gives "QKX") fails it.
    if (typed.right(4).toUpper() != ".QKX") {
        messages().showMessage(loadString(10220), box::Ok);
        return;
    }
    if (!QFileInfo::exists(typed)) {
        ReportErrorWithName(10012, typed.toStdString());
        return;
    }
    // packagePath_ changes only here and in browse, so a failed OK keeps the dialog open with the
    // old path.
    packagePath_ = typed;
    MyDialog::accept();
}

QString PackageFileDialog::ChoosePackage(const QString& lastPath, const QString& defaultRoot,
                                         QWidget* parent, std::function<bool()> reportGate) {
    PackageFileDialog dialog(lastPath, parent);
    // An empty default root keeps the home folder that the constructor set.
    if (!defaultRoot.isEmpty()) dialog.setDefaultRoot(defaultRoot);
    dialog.setReportGate(std::move(reportGate));
    // An accepted path always ends in ".QKX", so an empty result can only mean the dialog was
    // cancelled.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.packagePath();
}

}  // namespace pd
