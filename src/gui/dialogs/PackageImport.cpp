/*
 * ImportRun holds the controller's import-running flag for one scope. ChooseAndImportPackage wraps
 * the package dialog and the import in such a scope, so the flag is cleared again before the list
 * is refilled.
 */
#include "gui/dialogs/PackageImport.h"

#include "gui/dialogs/PackageFileDialog.h"
#include "gui/dialogs/ProgressDialog.h"
#include "gui/views/PlayerControl.h"
#include "gui/views/TrackListCtrl.h"
#include "operations/MailImporter.h"

namespace pd {

// owner_ is true only when the flag was clear at construction. Only an owner clears the flag on
// destruction, so a nested holder leaves the outer import's flag set.
ImportRun::ImportRun(PlayerControl& core) : core_(core), owner_(!core.importRunning()) {
    if (owner_) core_.setImportRunning(true);
}

ImportRun::~ImportRun() {
    if (owner_) core_.setImportRunning(false);
}

int ChooseAndImportPackage(PlayerControl& core, QWidget* parent) {
    // The check comes before Stop, so a refused call does not stop playback.
    if (core.importRunning()) return 0;
    core.Stop(true);
    MailImporter& importer = MailImporter::instance();
    int result = 0;
    {
        // This block's end destroys the run and clears the flag before FillList and the refreshes
        // below.
        ImportRun run(core);
        QString path = PackageFileDialog::ChoosePackage(
            QString::fromStdString(importer.lastChosenFile()),
            QString::fromStdString(core.defaultRootPath()), parent,
            [&core] { return core.importRunning(); });
        if (!path.isEmpty()) {
            importer.setLastChosenFile(path.toStdString());
            // Without a current card or folder the chosen path is still remembered, but nothing is
            // imported and 0 is returned.
            if (core.currentCard() && core.currentFolder()) {
                ProgressDialog progress(parent);
                progress.setOverallPercent(true);  // the bar counts the tracks
                result = importer.importPackage(path.toStdString(), *core.currentCard(),
                                                *core.currentFolder(), &progress);
            }
        }
    }
    core.FillList();
    if (TrackListCtrl* list = core.list(); list && list->rowCount() > 0) list->focusRow(0);
    core.RefreshSelectionInfo(true);
    core.UpdateButtons();
    return result;
}

}  // namespace pd
