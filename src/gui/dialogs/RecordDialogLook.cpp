/*
 * Styles and lays out the record window's controls: a four-row grid of labelled controls with the
 * key alone on a fifth row, the skin's field, meter and key styles, and an accessible name for
 * each control taken from the skin's strings. The meter drives a dB reading beside it through its
 * valueChanged signal, so every new peak set on the bar also updates the text, the label's
 * accessible name and the bar's accessible description. LevelInDb turns a linear peak into whole
 * decibels, clamped at -60.
 */
#include "gui/dialogs/RecordDialogLook.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "gui/skin/MyDialog.h"
#include "gui/skin/SkinResources.h"

namespace pd {
namespace {

// The dialog keys of the skin: a light lavender key with a dark blue rim, orange when it has
// the focus, as the bitmap keys of the other dialogs.
constexpr const char* kKeyStyle =
    "QPushButton { color: #1c2452; font-weight: bold; padding: 4px 22px; min-height: 18px;"
    " border: 1px solid #4b569c; border-radius: 5px;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #d5daf3); }"
    "QPushButton:focus { border: 2px solid #e08a00; }"
    "QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
    " stop:0 #ffc24c, stop:1 #f5a623); }"
    "QPushButton:disabled { color: #7c82a6; }";
// The meter in the colours of the player's display.
constexpr const char* kMeterStyle =
    "QProgressBar { background: #161c38; border: 1px solid #4b569c; border-radius: 2px; }"
    "QProgressBar::chunk { background: #ffdf40; }";
// Set on the dialog itself, so every line edit and combo box inside it takes this style.
constexpr const char* kFieldStyle =
    "QLineEdit, QComboBox { background: #ffffff; color: #000000; border: 1px solid #4b569c;"
    " border-radius: 2px; padding: 2px 4px; }";

// The label is the buddy of its control, so a mnemonic in the skin string moves the focus to that
// control.
QLabel* rowLabel(QDialog& dialog, int stringId, QWidget* buddy) {
    auto* label = new QLabel(SkinString(stringId) + ":", &dialog);
    label->setBuddy(buddy);
    label->setStyleSheet("color: #1c2452;");
    return label;
}

// All three texts come from one LevelInDb call, so the visible figure and both accessible texts
// always agree.
void describeLevel(QProgressBar* level, QLabel* value, int peak) {
    const QString db = LevelInDb(peak);
    value->setText(db);
    value->setAccessibleName(SkinString(10744) + " " + db);
    level->setAccessibleDescription(db);
}

}  // namespace

QString LevelInDb(int peak) {
    // Zero or less goes straight to -60 because log10(0) is minus infinity. Peaks above 32767 are
    // capped first. Example: 32767 gives 0 dB, 8192 gives 20*log10(0.25) = -12.04, shown as -12,
    // and 16 gives about -66.2, clamped to -60.
    const double db = peak > 0 ? 20.0 * std::log10(std::min(peak, 32767) / 32767.0) : -60.0;
    const int shown = static_cast<int>(std::lround(std::max(db, -60.0)));
    QString text = SkinString(10743);
    // Falls back to a built-in format when the skin has no text for this id; arg fills the %1
    // placeholder.
    if (text.isEmpty()) text = "%1 dB";
    return text.arg(shown);
}

void ApplyRecordDialogLook(QDialog& dialog, const RecordDialogParts& parts) {
    dialog.setObjectName("RecordDialog");
    ApplyFaceColour(&dialog);
    dialog.setStyleSheet(kFieldStyle);

    parts.codec->setAccessibleName(SkinString(10746));
    parts.title->setAccessibleName(SkinString(10747));
    parts.title->setMinimumWidth(parts.title->fontMetrics().averageCharWidth() * kRecordTitleChars);
    parts.elapsed->setAccessibleName(SkinString(10745));
    parts.elapsed->setStyleSheet("color: #1c2452; font-weight: bold;");
    parts.level->setAccessibleName(SkinString(10744));
    parts.level->setStyleSheet(kMeterStyle);
    parts.level->setFixedHeight(12);
    // A bar never started reads -1 to screen readers: it starts at silence.
    parts.level->setValue(0);
    // Sized for "-60 dB" plus 8 pixels so the label keeps its width as the figure changes.
    parts.levelValue->setMinimumWidth(parts.levelValue->fontMetrics().horizontalAdvance("-60 dB") + 8);
    parts.levelValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    parts.levelValue->setStyleSheet("color: #1c2452;");
    // The connection below is made after setValue(0), so the first description is written by hand.
    describeLevel(parts.level, parts.levelValue, 0);
    // The label is the connection's context, so the lambda stops being called once the label is
    // destroyed.
    QObject::connect(parts.level, &QProgressBar::valueChanged, parts.levelValue,
                     [level = parts.level, value = parts.levelValue](int peak) {
                         describeLevel(level, value, peak);
                     });
    parts.key->setStyleSheet(kKeyStyle);

    // Column 0 holds the labels, column 1 the controls and column 2 the dB figure; rows 0 to 2
    // span columns 1 and 2.
    auto* grid = new QGridLayout(&dialog);
    grid->setContentsMargins(16, 14, 16, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->addWidget(rowLabel(dialog, 10509, parts.codec), 0, 0);
    grid->addWidget(parts.codec, 0, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(rowLabel(dialog, 10510, parts.title), 1, 0);
    grid->addWidget(parts.title, 1, 1, 1, 2);
    grid->addWidget(rowLabel(dialog, 10513, parts.elapsed), 2, 0);
    grid->addWidget(parts.elapsed, 2, 1, 1, 2);
    grid->addWidget(rowLabel(dialog, 10514, parts.level), 3, 0);
    grid->addWidget(parts.level, 3, 1);
    grid->addWidget(parts.levelValue, 3, 2);
    // Only the control column stretches, so the meter takes the extra width and the dB figure
    // stays narrow.
    grid->setColumnStretch(1, 1);
    auto* keys = new QHBoxLayout;
    keys->addStretch(1);
    keys->addWidget(parts.key);
    // The stretch before the key pushes it to the right edge across all three columns.
    grid->addLayout(keys, 4, 0, 1, 3);
    // Only the combo box, title field and key are chained in the tab order.
    QWidget::setTabOrder(parts.codec, parts.title);
    QWidget::setTabOrder(parts.title, parts.key);
}

}  // namespace pd
