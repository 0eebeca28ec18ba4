#pragma once
#include <QPointer>
#include <QWidget>

#include "base/MessagePort.h"

namespace pd {

// The GUI's message port: every message of the core is shown as a SkinMessageBox, modal
// over the given parent (or the active window when there is none).
// Contract: user-interface thread only, like every MessagePort; install it with
// setMessagePort once the QApplication exists.
class SkinMessagePort final : public MessagePort {
public:
    explicit SkinMessagePort(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    int showMessage(const std::string& text, unsigned flags) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace pd
