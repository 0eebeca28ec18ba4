#include "gui/dialogs/PackageImport.h"

#include "gui/dialogs/PackageFileDialog.h"
#include "gui/dialogs/ProgressDialog.h"
#include "gui/views/PlayerControl.h"
#include "gui/views/TrackListCtrl.h"
#include "operations/MailImporter.h"

namespace pd {

int ChooseAndImportPackage(PlayerControl& core, QWidget* parent) {
    core.Stop(true);
    MailImporter& importer = MailImporter::instance();
    core.setImportRunning(true);
    int result = 0;
    QString path = PackageFileDialog::ChoosePackage(
        QString::fromStdString(importer.lastChosenFile()),
        QString::fromStdString(core.defaultRootPath()), parent);
    if (!path.isEmpty()) {
        importer.setLastChosenFile(path.toStdString());
        if (core.currentCard() && core.currentFolder()) {
            ProgressDialog progress(parent);
            result = importer.importPackage(path.toStdString(), *core.currentCard(),
                                            *core.currentFolder(), &progress);
        }
    }
    core.setImportRunning(false);
    core.FillList();
    if (TrackListCtrl* list = core.list(); list && list->rowCount() > 0) list->focusRow(0);
    core.RefreshSelectionInfo(true);
    core.UpdateButtons();
    return result;
}

}  // namespace pd
