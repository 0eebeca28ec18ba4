/*
 * Shows text in a message box with flags, under the stored parent widget or else the active
 * window.
 */
#include "panel/SkinMessagePort.h"

#include <QApplication>

#include "panel/SkinMessageBox.h"

namespace pd {

int SkinMessagePort::showMessage(const std::string& text, unsigned flags) {
    QWidget* parent = parent_ ? parent_.data() : QApplication::activeWindow();
    return ShowMessageBox(QString::fromStdString(text), flags, parent);
}

}  // namespace pd
