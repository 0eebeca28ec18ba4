#include "gui/skin/MyDialog.h"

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
    : QDialog(parent), template_(LoadDialogTemplate(templateId)) {
    setObjectName("MyDialog");
    ApplyFaceColour(this);
    // The program's name stands in for a template without a title, or no template at all.
    setWindowTitle(template_.title.isEmpty() ? QStringLiteral("Tavelle Pocketdeck")
                                             : template_.title);
    if (!template_.isValid()) return;
    setFixedSize(template_.size);
    controls_ = BuildControls(template_, this, factory);
}

}  // namespace pd
