/*
 * Applies the dialog rules through one event filter on the dialog and its widgets: Return and
 * Enter are turned into Space on a focused SkinButton and swallowed elsewhere, and a mouse move
 * over the dialog away from the buttons moves the focus from a SkinButton to the dialog.
 */
#include "gui/skin/SkinDialogInput.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>

#include "gui/skin/SkinButton.h"
#include "gui/skin/SyntheticInput.h"

namespace pd {

SkinDialogInput::SkinDialogInput(QDialog* dialog) : QObject(dialog), dialog_(dialog) {}

SkinDialogInput* SkinDialogInput::install(QDialog* dialog) {
    auto* input = new SkinDialogInput(dialog);
    dialog->setMouseTracking(true);
    dialog->installEventFilter(input);
    // findChildren reaches every descendant, but only those existing now; widgets added later are
    // not filtered.
    for (QWidget* child : dialog->findChildren<QWidget*>()) child->installEventFilter(input);
    return input;
}

bool SkinDialogInput::eventFilter(QObject* watched, QEvent* event) {
    QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Only the dialog's own widgets; popups of its controls handle Enter themselves.
        if (widget->window() != dialog_) return false;
        if (auto* button = qobject_cast<SkinButton*>(widget); button && button->hasFocus())
            SendAsSpace(button, *key);
        // true swallows the Return or Enter event itself, whether or not it was passed on as
        // Space.
        return true;
    }
    if (type == QEvent::MouseMove && watched == dialog_) {
        // A move that a button let through to the dialog is still over that button.
        QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        QWidget* focus = QApplication::focusWidget();
        // Only focus held by a SkinButton of this dialog is taken back, and a point over any
        // SkinButton keeps it.
        if (qobject_cast<SkinButton*>(focus) && focus->window() == dialog_ &&
            !qobject_cast<SkinButton*>(dialog_->childAt(at)))
            dialog_->setFocus(Qt::MouseFocusReason);
    }
    return false;
}

}  // namespace pd
