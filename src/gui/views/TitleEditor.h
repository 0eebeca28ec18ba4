#pragma once
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <string>

class QEventLoop;
class QWidget;

namespace pd {

class VoiceFolder;

// The in-place editor of one track title: a bordered edit box laid over the title cell of a
// track list row, with its own event loop until the user accepts or cancels.
//
//   TitleEditor editor(list->viewport(), list->titleCellRect(row));
//   if (editor.EditTitle(*folder, cardRoot, mob)) ... show the new title ...
//
// The title edited is the one KanaMode selects (1: title1, 0: title2). The box takes at most
// titleLimit() bytes of the store's code page (250 minus the other title, at most 200).
// Ends of the edit:
//   Enter                                accepted: the text is checked and stored
//   Escape                               cancelled
//   a mouse press outside the box        accepted; the box hides and the press still reaches
//                                        the widget under the mouse
//   the box loses the keyboard focus     cancelled (another window or program took it)
//   the box's window is destroyed        cancelled
// An accepted text goes through changeTitle: under LanguageCode 2 a title1 with a double-byte
// character is refused with 10038; otherwise the undo point (kind 1, the old text) is recorded
// and the title is written, even when unchanged.
// Contract: user-interface thread; one editor at a time; construct on the stack. The parent
// must exist when EditTitle starts; the box is deleted with the editor.
class TitleEditor : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Running, Accepted, Cancelled };

    // parent: the widget the box lies on (the list's viewport); cell in its coordinates.
    TitleEditor(QWidget* parent, const QRect& cell);
    ~TitleEditor() override;

    // Returns 1 when a new title was stored, 0 when the edit was cancelled or refused.
    int EditTitle(VoiceFolder& folder, const std::string& cardRoot, int mob);

    QLineEdit* editBox() const { return box_; }
    // The byte limit of the running edit.
    int limit() const { return limit_; }
    Outcome outcome() const { return outcome_; }

    // Called once the box is shown and focused, before the loop waits (tests type here).
    static void setStartHook(std::function<void(TitleEditor&)> hook);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(Outcome outcome);
    void focusChanged(QWidget* old, QWidget* now);

    QPointer<QLineEdit> box_;
    QEventLoop* loop_ = nullptr;
    Outcome outcome_ = Outcome::Running;
    int limit_ = 200;
};

}  // namespace pd
