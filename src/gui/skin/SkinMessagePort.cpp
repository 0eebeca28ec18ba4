/*
 * Shows each core message as a modal SkinMessageBox and returns the answer of the pressed button.
 */
#include "gui/skin/SkinMessagePort.h"

#include <QApplication>

#include "gui/skin/SkinMessageBox.h"

namespace pd {

int SkinMessagePort::showMessage(const std::string& text, unsigned flags) {
    QWidget* parent = parent_ ? parent_.data() : QApplication::activeWindow();
    return ShowMessageBox(QString::fromStdString(text), flags, parent);
}

}  // namespace pd
