#pragma once
#include <QTimer>
#include <functional>

#include "gui/skin/SkinButton.h"

namespace pd {

// A press-and-hold bitmap button: fast-forward, rewind, volume down and volume up. Pressing it
// (left button, Enter or Space) draws it pressed and performs the action as a first press, then
// every 250 ms as a repeat while held; letting go performs it as a release. It never emits
// clicked(): the action is the whole effect.
// Contract: user-interface thread only.
class HoldButton : public SkinButton {
    Q_OBJECT
public:
    enum class Phase { Press, Repeat, Release };
    using Action = std::function<void(Phase)>;
    static constexpr int kRepeatMs = 250;

    explicit HoldButton(QWidget* parent = nullptr, int controlId = 0);
    void setAction(Action action) { action_ = std::move(action); }
    bool held() const { return held_; }

    // The press and the release, as the mouse and the keys drive them (public for tests).
    void beginHold();
    void endHold();
    void repeatOnce();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void perform(Phase phase) {
        if (action_) action_(phase);
    }
    Action action_;
    QTimer repeat_;
    bool held_ = false;
};

}  // namespace pd
