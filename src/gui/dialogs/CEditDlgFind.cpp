// The edit window's search field and the overview strip under its list.
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>

#include "gui/dialogs/CEditDlg.h"
#include "gui/skin/SkinResources.h"
#include "gui/views/OverviewHost.h"
#include "gui/views/OverviewStrip.h"
#include "gui/views/PlayerControl.h"
#include "gui/views/TrackListCtrl.h"

namespace pd {
namespace {
// The list keeps its left edge and width but is cut to 102 pixels high, so it ends at y 153 (51 +
// 102) and the 28-pixel strip at y 156 fits under it with a 3-pixel gap.
constexpr QRect kFindPlace(192, 14, 266, 22);
constexpr QRect kListPlace(5, 51, 461, 102);
constexpr QRect kStripPlace(5, 156, 461, 28);
}  // namespace

void CEditDlg::setUpFind() {
    find_ = new QLineEdit(this);
    find_->setObjectName("FindField");
    find_->setGeometry(kFindPlace);
    find_->setPlaceholderText(SkinString(10562));
    find_->setAccessibleName(SkinString(10561));
    find_->setToolTip(SkinString(10562));  // Escape clears it
    find_->installEventFilter(this);
    // Without a list the field starts empty. The text is set before textChanged is connected, so
    // restoring the list's own filter does not run findTextChanged again.
    if (list_) {
        list_->setGeometry(kListPlace);
        find_->setText(list_->filterText());  // the filter the list still carries
    }
    connect(find_, &QLineEdit::textChanged, this, &CEditDlg::findTextChanged);
    // The shortcut works only while this window is active. Selecting the field's text lets the
    // next typed key replace the old filter.
    auto* focusFind = new QShortcut(QKeySequence::Find, this);
    focusFind->setContext(Qt::WindowShortcut);
    connect(focusFind, &QShortcut::activated, this, [this] {
        find_->setFocus(Qt::ShortcutFocusReason);
        find_->selectAll();
    });

    // The strip exists only when the controller is also an OverviewHost; otherwise strip_ stays
    // null.
    if (auto* host = dynamic_cast<OverviewHost*>(&core_)) {
        strip_ = new OverviewStrip(host, this);
        strip_->setGeometry(kStripPlace);
        strip_->show();
    }
}

// Each change of the text filters the list again. The selection info and the edit keys are then
// refreshed, because the filter changes which rows are shown.
void CEditDlg::findTextChanged(const QString& text) {
    if (!list_) return;
    list_->setFilterText(text);
    core_.RefreshSelectionInfo(true);
    updateEditButtons();
}

bool CEditDlg::findFieldKey(QObject* watched, QEvent* event) {
    // Only key presses on the search field are handled; returning false passes every other event,
    // and every other key, on unchanged.
    if (!find_ || watched != find_ || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && !find_->text().isEmpty()) {
        find_->clear();  // the first Escape clears the field; the next one closes the window
        return true;
    }
    // Enter is consumed only when there is a list. With nothing selected, the first row the filter
    // leaves shown gets the focus: if rows 0 and 1 are hidden, row 2 does.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && list_) {
        if (list_->selectedCount() == 0)
            for (int row = 0; row < list_->rowCount(); ++row)
                if (list_->isRowShown(row)) {
                    list_->focusRow(row);
                    break;
                }
        list_->setFocus(Qt::OtherFocusReason);
        core_.RefreshSelectionInfo(true);
        updateEditButtons();
        return true;
    }
    return false;
}

}  // namespace pd
