/*
 * Implements the progress window that long operations drive through ProgressPort. create()
 * disables the owner window, records the top-level windows that exist at that moment, and resets
 * both bars. Each update and each cancelled() poll pumps events through processEvents. During that
 * pumping an application-wide event filter drops user input aimed at the recorded windows, and
 * close() re-enables the owner. In overall mode the percent bar combines the item count with the
 * current percent through overallPosition.
 */
#include "gui/dialogs/ProgressDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QWindow>
#include <algorithm>

#include "gui/skin/SkinButton.h"
#include "gui/skin/SkinLayout.h"

namespace pd {
namespace {

const QColor kBarBackground(219, 223, 245);

// Client size and geometry used when the module has no template 109.
const QSize kFallbackSize(320, 132);

// The bar's own text is hidden because separate labels show the percent and the count.
QProgressBar* makeBar(QWidget* parent, const QRect& geometry) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setGeometry(geometry);
    return bar;
}

QLabel* makeLabel(QWidget* parent, const QRect& geometry) {
    auto* label = new QLabel(parent);
    label->setGeometry(geometry);
    return label;
}

// Both the Base and Window roles get the colour, and auto-fill is turned on so the widget fills
// its background with it.
void paintBarBackground(QProgressBar* bar) {
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Base, kBarBackground);
    pal.setColor(QPalette::Window, kBarBackground);
    bar->setPalette(pal);
    bar->setAutoFillBackground(true);
}

// Events through which a user acts on a window.
bool isUserInput(QEvent::Type type) {
    // Close is not listed here; eventFilter drops a spontaneous Close separately. Paint, timer and
    // other events are not listed, so blocked windows still repaint while input to them is
    // dropped.
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Both the parent and owner_ are the owner's top-level window, so any widget inside it may be
// passed. Because owner_ is a QPointer, it reads null once that window is destroyed.
ProgressDialog::ProgressDialog(QWidget* owner)
    : MyDialog(kTemplateId, owner ? owner->window() : nullptr),
      owner_(owner ? owner->window() : nullptr) {
    setObjectName("ProgressDialog");
    setModal(false);
    buildMissingControls();

    paintBarBackground(percentBar_);
    paintBarBackground(itemBar_);
    percentText_->setTextFormat(Qt::PlainText);
    countText_->setTextFormat(Qt::PlainText);
    messageText_->setTextFormat(Qt::PlainText);

    SetDialogKeyImages(cancel_, kCancelKeyArt);
    // The 82×24 size is used only when the skin gave the button no images.
    if (!cancel_->hasImages()) cancel_->resize(82, 24);
    if (cancel_->text().isEmpty()) cancel_->setText("Cancel");
    connect(cancel_, &QAbstractButton::clicked, this, &ProgressDialog::reject);
    placeCancelButton();
}

// close() re-enables an owner this dialog disabled. The filter is removed here if the dialog is
// destroyed while processEvents is still on the stack.
ProgressDialog::~ProgressDialog() {
    if (isVisible() || ownerDisabled_) close();
    if (filterDepth_ > 0) qApp->removeEventFilter(this);
}

// Each control is taken from the template by its id. When one is missing, it is made at a geometry
// that fits the 320×132 fallback size and registered under that id.
void ProgressDialog::buildMissingControls() {
    if (!dialogTemplate().isValid()) setFixedSize(kFallbackSize);
    messageText_ = controlAs<QLabel>(kMessageText);
    if (!messageText_) addControl(kMessageText, messageText_ = makeLabel(this, {16, 12, 288, 18}));
    percentBar_ = controlAs<QProgressBar>(kPercentBar);
    if (!percentBar_) addControl(kPercentBar, percentBar_ = makeBar(this, {16, 38, 240, 14}));
    percentText_ = controlAs<QLabel>(kPercentText);
    if (!percentText_) addControl(kPercentText, percentText_ = makeLabel(this, {262, 36, 42, 18}));
    itemBar_ = controlAs<QProgressBar>(kItemBar);
    if (!itemBar_) addControl(kItemBar, itemBar_ = makeBar(this, {16, 62, 240, 14}));
    countText_ = controlAs<QLabel>(kCountText);
    if (!countText_) addControl(kCountText, countText_ = makeLabel(this, {262, 60, 42, 18}));
    cancel_ = controlAs<SkinButton>(kCancelButton);
    if (!cancel_) addControl(kCancelButton, cancel_ = new SkinButton(this, kCancelButton));
}

void ProgressDialog::placeCancelButton() {
    cancel_->move(width() / 2 - 40, height() - 31);
}

bool ProgressDialog::create(bool percentMode) {
    // ownerDisabled_ is set only when this call did the disabling. close() therefore re-enables
    // only an owner it disabled itself.
    if (owner_ && owner_->isEnabled()) {
        owner_->setEnabled(false);
        ownerDisabled_ = true;
    }
    // Disabling the owner disabled this child window too; a window can be enabled on its own.
    setEnabled(true);

    // Input to the windows that exist now is dropped while events are processed; windows
    // opened later (message boxes, popups) are left alone.
    blockedWindows_.clear();
    // The dialog is left out of this list, so its own widgets, including the cancel button, keep
    // their input. The entries are QPointers, so a recorded window that is later destroyed reads
    // null and matches nothing.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this) blockedWindows_.push_back(w);

    percentMode_ = percentMode;
    cancelRequested_ = false;
    // lastPercent_, lastItem_ and overallShown_ restart at the minimums. Without this, overall
    // mode's never-decreasing position would carry over from a previous run.
    lastPercent_ = percentMin_;
    lastItem_ = itemMin_;
    overallShown_ = percentMin_;
    percentBar_->setRange(percentMin_, percentMax_);
    percentBar_->setValue(percentMin_);
    itemBar_->setRange(itemMin_, itemMax_);
    itemBar_->setValue(itemMin_);
    itemBar_->setVisible(percentMode);
    countText_->setVisible(percentMode);
    // setItemRange(0, 1) overwrites itemMin_ and itemMax_. A later percent-mode run on the same
    // object keeps 0..1 unless its caller sets the item range.
    if (!percentMode) {
        itemOffset_ = 0;
        setItemRange(0, 1);
    }
    show();
    raise();
    activateWindow();
    // This always returns true.
    return true;
}

void ProgressDialog::close() {
    if (ownerDisabled_) {
        ownerDisabled_ = false;
        if (owner_) owner_->setEnabled(true);
    }
    // hide() raises no close event, so the operation's own close does not set the cancel flag.
    hide();
    blockedWindows_.clear();
}

void ProgressDialog::setTitle(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
}

void ProgressDialog::setMessage(const std::string& text) {
    setTextIfChanged(messageText_, QString::fromStdString(text));
}

void ProgressDialog::setPercentRange(int min, int max) {
    percentMin_ = min;
    percentMax_ = max;
    percentBar_->setRange(min, max);
    // This updates the bar and text at once but leaves lastPercent_ alone; the next setPercent
    // uses the new range.
    showPercentText(min);
}

void ProgressDialog::setItemRange(int min, int max) {
    itemMin_ = min;
    itemMax_ = max;
    itemBar_->setRange(min, max);
    showCountText(min);
}

void ProgressDialog::setPercent(int value) {
    // Events are pumped first, so a cancel press or repaint is handled before the new value is
    // shown.
    processEvents();
    int position = value;
    lastPercent_ = value;
    if (percentMode_ && overall_) position = overallPosition();
    if (!percentMode_)
        position = ProgressText::itemModePosition(value, percentMin_, percentMax_, itemOffset_,
                                                  itemMin_, itemMax_);
    // Only the bar's value is clamped to its range; the text is built from the unclamped position.
    percentBar_->setValue(std::clamp(position, percentBar_->minimum(), percentBar_->maximum()));
    showPercentText(position);
}

void ProgressDialog::setItem(int value) {
    processEvents();
    itemBar_->setValue(std::clamp(value, itemBar_->minimum(), itemBar_->maximum()));
    showCountText(value);
    // The count text and the item bar use the value passed in. In overall mode the percent bar is
    // recomputed as well, since the tracks done count toward it.
    lastItem_ = value;
    if (percentMode_ && overall_) {
        const int position = overallPosition();
        percentBar_->setValue(std::clamp(position, percentBar_->minimum(), percentBar_->maximum()));
        showPercentText(position);
    }
}

// Example with percent range 0..100 and item range 0..4: item 1 and percent 50 give part 0.5 and
// done 1, so 100 × 1.5 / 4 = 37.5, which truncates to 37. The running maximum keeps the bar from
// moving back within one run. A zero or negative span returns the raw percent without touching
// that maximum.
int ProgressDialog::overallPosition() {
    const int span = itemMax_ - itemMin_, range = percentMax_ - percentMin_;
    if (span <= 0 || range <= 0) return lastPercent_;
    const double part = std::clamp(double(lastPercent_ - percentMin_) / range, 0.0, 1.0);
    const double done = std::clamp(double(lastItem_ - itemMin_), 0.0, double(span));
    const int position = percentMin_ + static_cast<int>(range * std::min(1.0, (done + part) / span));
    overallShown_ = std::max(overallShown_, position);
    return overallShown_;
}

bool ProgressDialog::cancelled() {
    // Pumping events first lets a click that is still queued set the flag before it is read.
    processEvents();
    bool requested = cancelRequested_;
    cancelRequested_ = false;
    return requested;
}

void ProgressDialog::reject() {
    // QDialog::reject is not called, so Escape and the button leave the window open; only the
    // operation's close() hides it.
    cancelRequested_ = true;
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
    // Closing the window from its frame is a cancel request; the operation closes it.
    event->ignore();
    reject();
}

void ProgressDialog::showPercentText(int position) {
    setTextIfChanged(percentText_, QString::fromStdString(
                                       ProgressText::percent(position, percentMin_, percentMax_)));
}

void ProgressDialog::showCountText(int item) {
    setTextIfChanged(countText_, QString::fromStdString(ProgressText::count(item, itemMax_)));
}

void ProgressDialog::setTextIfChanged(QLabel* label, const QString& text) {
    // Skipping identical text avoids relabelling the control on every update.
    if (label->text() != text) label->setText(text);
}

void ProgressDialog::processEvents() {
    // The depth counter handles nested calls. An event handler that updates progress again
    // installs the filter only once, and only the outermost call removes it.
    if (filterDepth_++ == 0) qApp->installEventFilter(this);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (--filterDepth_ == 0) qApp->removeEventFilter(this);
}

// For a widget, its top-level window is compared with the recorded windows, and for a QWindow its
// handle is compared. Any other object is treated as blocked.
bool ProgressDialog::isBlockedTarget(QObject* target) const {
    if (target->isWidgetType()) {
        QWidget* top = static_cast<QWidget*>(target)->window();
        for (const QPointer<QWidget>& w : blockedWindows_)
            if (w == top) return true;
        return false;
    }
    if (target->isWindowType()) {
        for (const QPointer<QWidget>& w : blockedWindows_)
            if (w && w->windowHandle() == target) return true;
        return false;
    }
    // Shortcuts reach actions and shortcut objects, which belong to the windows behind.
    return true;
}

bool ProgressDialog::eventFilter(QObject* watched, QEvent* event) {
    // Dropping happens only while processEvents runs. Programmatic closes pass because only a
    // spontaneous Close is dropped.
    if (filterDepth_ > 0 && watched != this) {
        QEvent::Type type = event->type();
        if (isUserInput(type) && isBlockedTarget(watched)) return true;
        if (type == QEvent::Close && event->spontaneous() && isBlockedTarget(watched)) return true;
    }
    return MyDialog::eventFilter(watched, event);
}

}  // namespace pd
