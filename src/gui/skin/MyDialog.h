#pragma once
#include <QColor>
#include <QDialog>
#include <QHash>

#include "gui/skin/DialogTemplate.h"

namespace pd {

// The program's dialog base: the face colour RGB(168, 179, 230) behind the dialog and its
// buttons, labels, radio buttons and group boxes (edit fields, lists and trees keep their
// own colours). Built from a dialog template of the resource module: the client size, the
// title and every control come from template `templateId` (nothing when the module lacks
// it; the subclass then lays out its own controls). Without a title from the template the
// window is titled "Tavelle Pocketdeck".
// Contract: user-interface thread.
class MyDialog : public QDialog {
    Q_OBJECT
public:
    static const QColor kFaceColor;

    MyDialog(int templateId, QWidget* parent = nullptr, const ControlFactory& factory = {});

    const DialogTemplate& dialogTemplate() const { return template_; }
    // The widget of a control id, nullptr when the template has no such control.
    QWidget* control(int id) const { return controls_.value(id); }
    template <class T>
    T* controlAs(int id) const {
        return qobject_cast<T*>(control(id));
    }

protected:
    // Adds a control built by the subclass (for dialogs whose template is missing).
    void addControl(int id, QWidget* widget) { controls_.insert(id, widget); }
    // Forgets a control (the caller then owns and usually deletes it); nullptr when none.
    QWidget* takeControl(int id) { return controls_.take(id); }

private:
    DialogTemplate template_;
    QHash<int, QWidget*> controls_;
};

// Gives a widget the face colour as its window colour.
void ApplyFaceColour(QWidget* widget);

}  // namespace pd
