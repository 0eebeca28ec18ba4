/*
 * Builds a dialog from the template loaded for templateId. The face colour is applied first, so an
 * invalid template still gives a coloured, empty dialog; only a valid template sets the title, a
 * fixed size and the controls.
 */
#include "panel/MyDialog.h"

#include <QPalette>

namespace pd {

const QColor MyDialog::kFaceColor(168, 179, 230);

void ApplyFaceColour(QWidget* widget) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, MyDialog::kFaceColor);
    pal.setColor(QPalette::Button, MyDialog::kFaceColor);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

MyDialog::MyDialog(int templateId, QWidget* parent, const ControlFactory& factory)
    : QDialog(parent), templateId_(templateId), template_(LoadDialogTemplate(templateId)) {
    setObjectName("MyDialog");
    ApplyFaceColour(this);
    if (!template_.isValid()) return;
    setWindowTitle(template_.title);
    setFixedSize(template_.size);
    controls_ = BuildControls(template_, this, factory);
}

}  // namespace pd
