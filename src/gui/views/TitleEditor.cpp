#include "gui/views/TitleEditor.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QValidator>

#include "base/CodePage.h"
#include "base/Language.h"
#include "operations/TitleChange.h"
#include "storage/VoiceFolder.h"

namespace pd {
namespace {

std::function<void(TitleEditor&)> gStartHook;

// Keeps the text within a byte count of the store's code page (a double-byte character of
// code page 932 counts two). Text typed or pasted past the limit is cut where it went in (just
// before the cursor), so what fits of a paste stays, as in a plain edit box with a text limit.
class ByteLimitValidator : public QValidator {
public:
    ByteLimitValidator(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
    State validate(QString& input, int& pos) const override {
        while (!fits(input)) {
            if (pos <= 0) return Invalid;
            int cut = input[pos - 1].isLowSurrogate() && pos >= 2 ? 2 : 1;
            input.remove(pos - cut, cut);
            pos -= cut;
        }
        return Acceptable;
    }

private:
    bool fits(const QString& text) const {
        return static_cast<int>(Utf8ToStore(text.toStdString()).size()) <= limit_;
    }
    int limit_;
};

}  // namespace

void TitleEditor::setStartHook(std::function<void(TitleEditor&)> hook) {
    gStartHook = std::move(hook);
}

TitleEditor::TitleEditor(QWidget* parent, const QRect& cell) {
    box_ = new QLineEdit(parent);
    box_->setFrame(true);
    box_->setFont(parent->font());
    box_->setGeometry(cell);
    // Title 2 is the text a user writes with an input method; title 1 takes plain characters.
    box_->setAttribute(Qt::WA_InputMethodEnabled, true);
}

TitleEditor::~TitleEditor() {
    qApp->removeEventFilter(this);
    delete box_.data();
}

int TitleEditor::EditTitle(VoiceFolder& folder, const std::string& cardRoot, int mob) {
    if (!box_) return 0;
    TrackInfo info;
    folder.readInfo(mob, info);
    // The track being edited, by identity: the folder may be read again during the edit.
    const TrackIdentity seen = identityOf(folder, mob);
    const std::string& old = kanaMode() == 1 ? info.title1 : info.title2;
    limit_ = titleLimit(folder, mob);

    box_->setValidator(new ByteLimitValidator(limit_, box_));
    box_->setText(QString::fromStdString(StoreToUtf8(old)));
    box_->selectAll();
    box_->show();
    box_->raise();
    box_->activateWindow();
    box_->setFocus(Qt::OtherFocusReason);

    outcome_ = Outcome::Running;
    QEventLoop loop;
    loop_ = &loop;
    qApp->installEventFilter(this);
    auto focusWatch = connect(qApp, &QApplication::focusChanged, this,
                              [this](QWidget* old, QWidget* now) { focusChanged(old, now); });
    // The box's window closing ends the edit as cancelled.
    auto gone =
        connect(box_.data(), &QObject::destroyed, this, [this] { finish(Outcome::Cancelled); });
    if (gStartHook) gStartHook(*this);
    if (outcome_ == Outcome::Running) loop.exec();
    disconnect(focusWatch);
    disconnect(gone);
    qApp->removeEventFilter(this);
    loop_ = nullptr;

    if (outcome_ != Outcome::Accepted || !box_) return 0;
    std::string text = Utf8ToStore(box_->text().toStdString());
    box_->hide();
    return seen.mob ? changeTitle(folder, cardRoot, seen, text)
                    : changeTitle(folder, cardRoot, mob, text);
}

void TitleEditor::finish(Outcome outcome) {
    if (outcome_ != Outcome::Running) return;
    outcome_ = outcome;
    if (loop_) loop_->quit();
}

void TitleEditor::focusChanged(QWidget* old, QWidget*) {
    // A mouse press moves the focus before the press itself is delivered: decide once the
    // press (which accepts the edit when it lies outside the box) has been seen.
    if (box_ && old == box_.data())
        QMetaObject::invokeMethod(
            this, [this] { finish(Outcome::Cancelled); }, Qt::QueuedConnection);
}

bool TitleEditor::eventFilter(QObject* watched, QEvent* event) {
    if (outcome_ != Outcome::Running || !box_) return false;
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Keys go to the box while it edits: no window's accelerators run meanwhile.
            if (watched != box_.data()) return false;
            event->accept();
            return true;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (watched != box_.data()) return false;
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                finish(Outcome::Accepted);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                finish(Outcome::Cancelled);
                return true;
            }
            // Tab would move the focus away and so drop the typed title: the box keeps it.
            return key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            if (!watched->isWidgetType()) return false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            QRect boxOnScreen(box_->mapToGlobal(QPoint(0, 0)), box_->size());
            if (boxOnScreen.contains(mouse->globalPosition().toPoint())) return false;
            // Accepted before the box hides, so that the focus moving away does not cancel.
            finish(Outcome::Accepted);
            box_->hide();
            return false;  // the press goes on to its target
        }
        default:
            return false;
    }
}

}  // namespace pd
