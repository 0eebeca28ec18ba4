#include "gui/skin/SkinMessageBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "base/MessagePort.h"
#include "gui/skin/SkinButton.h"
#include "gui/skin/SkinLayout.h"
#include "gui/skin/SkinResources.h"
#include "gui/skin/SyntheticInput.h"

namespace pd {
namespace {

// The bitmap base of each answer's key (see SetDialogKeyImages).
struct ButtonArt {
    int answer;
    int base;
    const char* fallbackText;
};
const ButtonArt kButtonArt[] = {{IdOk, kOkKeyArt, "OK"},    {IdCancel, kCancelKeyArt, "Cancel"},
                                {IdAbort, 2074, "Abort"},   {IdRetry, 2195, "Retry"},
                                {IdIgnore, 2155, "Ignore"}, {IdYes, 2507, "Yes"},
                                {IdNo, 2167, "No"}};

// Client size and geometry used when the module has no template 116.
const QSize kFallbackSize(380, 150);
const QRect kFallbackText(70, 18, 294, 82);
const QRect kFallbackIcon(22, 22, 32, 32);

struct Layout {
    std::vector<int> answers;    // left to right
    std::vector<int> fromRight;  // x = client width - value (0: centred OK)
};

Layout layoutFor(unsigned buttons) {
    switch (buttons) {
        case box::OkCancel:
            return {{IdOk, IdCancel}, {184, 92}};
        case box::AbortRetryIgnore:
            return {{IdAbort, IdRetry, IdIgnore}, {276, 184, 92}};
        case box::YesNoCancel:
            return {{IdYes, IdNo, IdCancel}, {276, 184, 92}};
        case box::YesNo:
            return {{IdYes, IdNo}, {184, 92}};
        case box::RetryCancel:
            return {{IdRetry, IdCancel}, {184, 92}};
        default:
            return {{IdOk}, {0}};  // OK, and any unknown button type
    }
}

}  // namespace

int SkinMessageBox::iconBitmapFor(unsigned flags) {
    switch (box::iconOf(flags)) {
        case box::IconError:
            return 2153;
        case box::IconQuestion:
            return 2152;
        case box::IconWarning:
            return 2154;
        case box::IconInformation:
            return 2151;
        default:
            return 2154;
    }
}

int SkinMessageBox::escapeAnswerFor(unsigned flags) {
    // Escape answers as a box that cannot ask would; other button types ignore it.
    return box::buttonsOf(flags) <= box::RetryCancel ? refusingAnswer(flags) : 0;
}

SkinMessageBox::SkinMessageBox(const QString& text, unsigned flags, QWidget* parent)
    : MyDialog(116, parent), flags_(flags) {
    setObjectName("SkinMessageBox");
    setMouseTracking(true);
    buildMissingControls();

    // The text control takes the focus back from the buttons when the mouse leaves them.
    text_->setFocusPolicy(Qt::ClickFocus);
    QPalette pal = text_->palette();
    pal.setColor(QPalette::WindowText, QColor(39, 59, 82));
    text_->setPalette(pal);
    layoutText(text);

    QPixmap icon = SkinBitmap(iconBitmapFor(flags));
    icon_->setPixmap(icon);
    icon_->show();

    for (const ButtonArt& art : kButtonArt) {
        SkinButton* b = buttons_[art.answer];
        if (b->text().isEmpty()) b->setText(art.fallbackText);
        SetDialogKeyImages(b, art.base);
        if (!b->hasImages()) b->resize(82, 24);
        b->installEventFilter(this);
        int answer = art.answer;
        connect(b, &QAbstractButton::clicked, this, [this, answer] { done(answer); });
    }
    placeButtons();
}

void SkinMessageBox::buildMissingControls() {
    if (!dialogTemplate().isValid()) setFixedSize(kFallbackSize);
    text_ = controlAs<QLabel>(kTextControl);
    if (!text_) {
        text_ = new QLabel(this);
        text_->setGeometry(kFallbackText);
        addControl(kTextControl, text_);
    }
    icon_ = controlAs<QLabel>(kIconControl);
    if (!icon_) {
        icon_ = new QLabel(this);
        icon_->setGeometry(kFallbackIcon);
        addControl(kIconControl, icon_);
    }
    icon_->setAlignment(Qt::AlignCenter);
    for (const ButtonArt& art : kButtonArt) {
        auto* b = controlAs<SkinButton>(art.answer);
        if (!b) {
            b = new SkinButton(this, art.answer);
            addControl(art.answer, b);
        }
        buttons_[art.answer] = b;
    }
}

void SkinMessageBox::layoutText(const QString& text) {
    text_->setText(text);
    text_->setTextFormat(Qt::PlainText);
    int textWidth = text_->fontMetrics().horizontalAdvance(text);
    if (text.contains('\n') || textWidth > text_->width()) {
        text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        text_->setWordWrap(true);
        // A text taller than the control makes the box taller; the buttons stay at the bottom.
        int needed = text_->heightForWidth(text_->width());
        if (needed > text_->height()) {
            int grow = needed - text_->height();
            text_->resize(text_->width(), needed);
            setFixedSize(width(), height() + grow);
        }
    } else {
        text_->setAlignment(Qt::AlignCenter);
        text_->setWordWrap(false);
    }
}

void SkinMessageBox::placeButtons() {
    for (SkinButton* b : buttons_)
        if (b) b->hide();
    Layout layout = layoutFor(box::buttonsOf(flags_));
    int right = width();
    int y = height() - 36;
    firstFocus_ = nullptr;
    for (size_t i = 0; i < layout.answers.size(); ++i) {
        SkinButton* b = buttons_[layout.answers[i]];
        int x = layout.fromRight[i] == 0 ? right / 2 - 41 : right - layout.fromRight[i];
        b->move(x, y);
        b->show();
        if (i > 0) setTabOrder(buttons_[layout.answers[i - 1]], b);
        if (!firstFocus_) firstFocus_ = b;
    }
    // A Yes/No box whose second button is the default starts on No.
    if (box::buttonsOf(flags_) == box::YesNo && (flags_ & box::DefaultButton2))
        firstFocus_ = buttons_[IdNo];
}

SkinButton* SkinMessageBox::button(int answer) const {
    return answer >= IdOk && answer <= IdNo ? buttons_[answer] : nullptr;
}

void SkinMessageBox::showEvent(QShowEvent* event) {
    MyDialog::showEvent(event);
    if (firstFocus_) firstFocus_->setFocus(Qt::OtherFocusReason);
}

void SkinMessageBox::paintEvent(QPaintEvent* event) {
    MyDialog::paintEvent(event);
    // The button bar: a deeper band under a groove, and an accent line along the top.
    QPainter p(this);
    const int bar = height() - 48;
    p.fillRect(0, 0, width(), 3, QColor(103, 122, 211));
    p.fillRect(0, bar, width(), height() - bar, QColor(156, 168, 224));
    p.fillRect(0, bar, width(), 1, QColor(128, 141, 206));
    p.fillRect(0, bar + 1, width(), 1, QColor(196, 204, 240));
}

void SkinMessageBox::reject() {
    int answer = escapeAnswerFor(flags_);
    if (answer == 0) answer = IdOk;  // a box without a known button type still closes
    done(answer);
}

bool SkinMessageBox::eventFilter(QObject* watched, QEvent* event) {
    // Enter pressed on a button acts as Space: it presses that button.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            SendAsSpace(watched, *key);
            return true;
        }
    }
    return MyDialog::eventFilter(watched, event);
}

void SkinMessageBox::mouseMoveEvent(QMouseEvent* event) {
    // Over the box itself (not a button): the text control takes the focus back.
    if (!text_->hasFocus()) text_->setFocus(Qt::MouseFocusReason);
    MyDialog::mouseMoveEvent(event);
}

int ShowMessageBox(const QString& text, unsigned flags, QWidget* parent) {
    SkinMessageBox box(text, flags, parent);
    return box.exec();
}

}  // namespace pd
