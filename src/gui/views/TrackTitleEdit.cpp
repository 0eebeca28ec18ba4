/*
 * Runs the in-place title edit for the list's single selected row. It checks the selection, the
 * card, the track and the title form, then stops playback and opens a TitleEditor over the title
 * cell.
 */
#include "gui/views/TrackTitleEdit.h"

#include <QApplication>
#include <QItemSelectionModel>

#include "base/ErrorReport.h"
#include "base/Language.h"
#include "gui/skin/SkinResources.h"
#include "gui/views/PlayerControl.h"
#include "gui/views/TitleEditor.h"
#include "gui/views/TrackListCtrl.h"
#include "platform/Volume.h"
#include "storage/VoiceFolder.h"

namespace pd {

bool ShownTitleEditable(const TrackInfo& current) {
    // Returns false only when all four conditions hold together.
    return !(kanaMode() == 1 && languageCode() == 2 && current.codec == CodecType::G726 &&
             current.titleForm == 2);
}

int EditSelectedTitle(TrackListCtrl& list, PlayerControl& core) {
    if (list.selectedCount() != 1) return 0;
    std::string cardRoot = core.currentCardRoot();
    // An empty card root counts as not writable.
    if (cardRoot.empty() || IsDriveReadOnly(cardRoot)) {
        ReportError(10044);
        return 0;
    }
    int row = list.firstSelectedRow();
    VoiceFolder* folder = list.rowFolder(row);
    int mob = folder ? folder->numberAt(row) : -1;
    if (!ShownTitleEditable(core.holder().info)) return 0;
    if (mob < 0) return 0;
    core.Stop(true);

    int stored = 0;
    {
        // The row is scrolled into view first, so the title cell the editor is placed over is
        // visible.
        list.scrollTo(list.model()->index(row, 0));
        TitleEditor editor(list.viewport(), list.titleCellRect(row));
        // The editor lives only in this block, so it is gone before the focus is restored below.
        stored = editor.EditTitle(*folder, cardRoot, mob);
    }
    // However the edit ended (Enter, Escape, a click outside the box), the keyboard goes back
    // to the row, unless another window has taken it meanwhile.
    QWidget* active = QApplication::activeWindow();
    if (!active || active == list.window()) {
        list.setFocus(Qt::OtherFocusReason);
        list.selectionModel()->setCurrentIndex(list.model()->index(row, 0),
                                               QItemSelectionModel::NoUpdate);
    }
    if (stored) {
        TrackInfo info;
        // The title is read back from the folder, so the cell shows what was stored.
        folder->readInfo(mob, info);
        list.setCell(row, ColTitle, FormatTrackTitle(info, kanaMode(), SkinString(10100)));
        list.viewport()->repaint();
    }
    core.RefreshSelectionInfo(true);
    core.UpdateButtons();
    return stored;
}

}  // namespace pd
