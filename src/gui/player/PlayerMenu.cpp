/*
 * Loads a popup menu, walks its actions and submenus recursively to set check marks and disabled
 * states from the caller's checkState callback, runs it modally at the given screen position, and
 * returns the chosen action's data id, or 0 when the menu cannot load or nothing is chosen.
 */
#include "gui/player/PlayerMenu.h"

#include <QAction>
#include <QMenu>

#include "base/Language.h"
#include "gui/skin/DialogTemplate.h"

namespace pd {

int RunPlayerMenu(QWidget* parent, const QPoint& globalPos,
                  const std::function<int(int)>& checkState) {
    QMenu* menu = LoadPopupMenu(6003, 0, parent);
    if (!menu) return 0;
    std::function<void(QMenu*)> mark = [&](QMenu* m) {
        for (QAction* action : m->actions()) {
            if (action->menu()) mark(action->menu());
            int id = action->data().toInt();
            if ((id == 10295 || id == 10296) && languageCode() == 2) {
                action->setCheckable(true);
                // Checks 10295 when kanaMode() is 1, otherwise 10296.
                action->setChecked((id == 10295) == (kanaMode() == 1));
            }
            int check = checkState ? checkState(id) : -1;
            if (check == kItemDisabled) action->setEnabled(false);
            if (check >= 0) {
                action->setCheckable(true);
                action->setChecked(check == 1);
            }
        }
    };
    mark(menu);
    QAction* chosen = menu->exec(globalPos);
    int id = chosen ? chosen->data().toInt() : 0;
    menu->deleteLater();
    return id;
}

}  // namespace pd
