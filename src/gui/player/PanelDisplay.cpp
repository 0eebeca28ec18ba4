/*
 * Draws the front panel. The Show* setters store a field and request a repaint, and those that are
 * read aloud also rebuild the accessible description; paintEvent then draws everything from that
 * state. A 100 ms timer drives tick(), which advances the rewind and fast-forward frames on every
 * tick and the title marquee on every tenth. The visible title text is cached in piece_ and
 * cleared whenever the offset or title changes, so paints between scroll steps reuse it. Per-style
 * positions are fixed coordinates shared by paintEvent, fieldRects and speedBadgeRect, so a change
 * to one must be mirrored in the others.
 */
#include "gui/player/PanelDisplay.h"

#include <QFocusEvent>
#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <cstdlib>

#include "audio/ListeningOptions.h"
#include "gui/player/PlayerCore.h"
#include "gui/player/PlayerMenu.h"
#include "gui/skin/SkinAccessibility.h"
#include "gui/skin/SkinResources.h"

namespace pd {
namespace {

// Where the current and total time strings start, the width each digit glyph advances and the gap
// a colon takes.
struct TimeLayout {
    int currentX, currentY, totalX, totalY, digitW, colon;
};

// Style 1 and 2 have their own layout; every other style value, such as 3, uses the default.
TimeLayout timeLayout(int style) {
    switch (style) {
        case 1: return {206, 4, 297, 4, 9, 8};
        case 2: return {3, 49, 3, 73, 5, 4};
        default: return {16, 102, 16, 124, 12, 3};
    }
}

}  // namespace

PanelDisplay::PanelDisplay(QWidget* mainWindow, int style, int x, int y)
    : QWidget(mainWindow), style_(style) {
    setObjectName("control4001");
    setAttribute(Qt::WA_OpaquePaintEvent);
    loadBitmaps();
    // The title font of strings 10166 (face) and 10467 (pixel height), for styles 1 and 3.
    int height = std::atoi(SkinString(10467).toUtf8().constData());
    // atoi yields 0 for a string that is not a number, so such a string, like a zero or negative
    // height, falls back to 10 pixels.
    titleHeight_ = height > 0 ? height : 10;
    titleFont_ = QFont(SkinString(10166));
    titleFont_.setPixelSize(titleHeight_);
    titleFont_.setFixedPitch(true);
    titleFont_.setStyleHint(QFont::Monospace);
    titleFont_.setWeight(QFont::Normal);
    // The widget takes the background bitmap's size, or 128 by 144 when the skin has no
    // background.
    QSize size = back_.isNull() ? QSize(128, 144) : back_.deviceIndependentSize().toSize();
    setGeometry(x, y, size.width(), size.height());
    timer_.setInterval(kTimerMs);
    connect(&timer_, &QTimer::timeout, this, &PanelDisplay::tick);
    timer_.start();
    // Tab reaches the panel, so that a screen reader reads what it shows.
    setFocusPolicy(Qt::TabFocus);
    SetAccessibleText(this, 10700);
    describe();
}

void PanelDisplay::describe() {
    // One pass over the placeholders, so a title holding "%2" stays as it is.
    QString text = count_ > 0
                       ? SkinString(10701).arg(QString::number(number_), QString::number(count_),
                                               title_, current_, total_, QString::number(volume_))
                       : SkinString(10702).arg(volume_);
    // When string 10740 is empty, the raw speed text is appended; otherwise it is placed into that
    // string.
    if (QString speed = speedText(); !speed.isEmpty()) {
        QString said = SkinString(10740);
        text += " " + (said.isEmpty() ? speed : said.arg(speed));
    }
    // describe() runs on every time update, so the description is only replaced when its text
    // really differs.
    if (text != accessibleDescription()) setAccessibleDescription(text);
}

void PanelDisplay::focusInEvent(QFocusEvent* event) {
    // A mouse click gives focus without the focus mark; only Tab and other non-mouse reasons set
    // it.
    keyboardFocus_ = event->reason() != Qt::MouseFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void PanelDisplay::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    update();
    QWidget::focusOutEvent(event);
}

QPixmap PanelDisplay::bitmap(const QString& name) const {
    return SkinPanelBitmap(name, style_);
}

void PanelDisplay::loadBitmaps() {
    back_ = bitmap("IDB_S_PANEL");
    levelOn_ = bitmap("IDB_S_LEVEL_P");
    levelOff_ = bitmap("IDB_S_LEVEL_N");
    volumeOn_ = bitmap("IDB_S_VOLUME_P");
    volumeOff_ = bitmap("IDB_S_VOLUME_N");
    hyphen_ = bitmap("IDB_S_HYPHEN");
    // digits_ is indexed by digit value; drawTimeText and drawNumber look glyphs up with value(),
    // which gives a null pixmap for a missing index.
    for (int d = 0; d < 10; ++d) digits_.append(bitmap(QString("IDB_S_NO_%1").arg(d)));
    if (style_ != 3) return;
    titleHyphen_ = bitmap("IDB_S_TITLE_HYPHEN");
    for (int d = 0; d < 10; ++d) titleDigits_.append(bitmap(QString("IDB_S_TITLE_NO_%1").arg(d)));
    // The transport pictures (40 animation frames) are decoded when first shown.
}

QPixmap PanelDisplay::transportPicture(int picture, int frame) {
    // Frame numbers are two digits from 01: play frame 25 gives 25 % 20 + 1 = 6, so
    // "IDB_S_C_PLAY_06".
    auto two = [](int k) { return QString("%1").arg(k, 2, 10, QChar('0')); };
    QString name;
    switch (picture) {
        case 0: name = "IDB_S_C_STOP"; break;
        case 1: name = "IDB_S_C_PLAY_" + two(frame % 20 + 1); break;
        case 2: name = "IDB_S_C_PAUSE"; break;
        case 3: name = "IDB_S_C_REW_" + two(frame % 10 + 1); break;
        case 4: name = "IDB_S_C_FF_" + two(frame % 10 + 1); break;
        default: return QPixmap();
    }
    auto it = pictures_.find(name);
    // Each picture is decoded once and kept in pictures_ under its bitmap name.
    if (it == pictures_.end()) it = pictures_.insert(name, bitmap(name));
    return *it;
}

QString PanelDisplay::FormatSeconds(int s) {
    // Example: 3725 seconds gives "01:02:05"; hours are not capped, so 360000 gives "100:00:00".
    return QString::asprintf("%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
}

void PanelDisplay::ShowTime(int seconds) {
    currentSeconds_ = seconds;
    // A negative time or an unknown total (shown as dashes) shows dashes; otherwise elapsed is
    // clamped to the total, so 130 seconds of a 120-second track shows "00:02:00".
    if (seconds < 0 || total_.startsWith('-')) {
        current_ = "--:--:--";
    } else {
        current_ = FormatSeconds(std::min(seconds, totalSeconds_));
    }
    update();
    describe();
}

void PanelDisplay::ShowTitleAndTotal(int seconds, const QString& title) {
    // A negative length means unknown: both times show dashes and totalSeconds_ keeps its previous
    // value.
    if (seconds < 0) {
        current_ = total_ = "--:--:--";
    } else {
        totalSeconds_ = seconds;
        total_ = FormatSeconds(seconds);
        current_ = "00:00:00";
    }
    ShowTitle(title);
}

void PanelDisplay::ShowTitle(const QString& title) {
    title_ = title;
    // Restarting the marquee: tick_ starts at 0, so the tenth tick only clears titleChanged_ and
    // the first scroll step comes at the twentieth tick, about two seconds after the title
    // appears.
    piece_.clear();
    offset_ = 0;
    tick_ = 0;
    titleChanged_ = true;
    update();
    describe();
}

void PanelDisplay::ShowTrackNumbers(int number, int count) {
    number_ = number;
    count_ = count;
    update();
    describe();
}

int PanelDisplay::LevelSegments(int style, int peak) {
    // Style 3 (step 2978, 10 steps) with peak 7000: 1 for reaching 1024, plus 1 each for 2978 and
    // 5956, which are below 7000, gives 3. The most a style lights is 1 + steps: 45, 19 and 11,
    // matching the units paintEvent draws.
    int step = style == 1 ? 728 : style == 2 ? 1724 : 2978;
    int steps = style == 1 ? 44 : style == 2 ? 18 : 10;
    int n = peak >= 1024 ? 1 : 0;
    for (int e = step; e <= steps * step && e < peak; e += step) ++n;
    return n;
}

void PanelDisplay::ShowLevel(int peak) {
    level_ = LevelSegments(style_, peak);
    update();
}

void PanelDisplay::ShowVolume(int level) {
    volume_ = level;
    update();
    describe();
}

void PanelDisplay::ShowTransportIcon(int picture) {
    // Only style 3 draws a transport picture; the other styles ignore the call.
    if (style_ != 3) return;
    picture_ = picture;
    frame_ = 0;
    tick_ = 0;
    update();
}

void PanelDisplay::tick() {
    // frame_ advances every 100 ms only for rewind and fast forward; the play picture's frame
    // comes from the elapsed seconds in paintEvent instead. The marquee moves once a second, when
    // tick_ wraps to 0.
    tick_ = (tick_ + 1) % 10;
    if (picture_ == 3 || picture_ == 4) frame_ = (frame_ + 1) % 10;
    if (tick_ == 0) {
        piece_.clear();
        if (titleChanged_) {
            titleChanged_ = false;
            offset_ = 0;
        } else {
            ++offset_;
        }
        update();
    } else if (picture_ == 3 || picture_ == 4) {
        update();
    }
}

int PanelDisplay::titleField() const {
    return style_ == 1 ? 28 : style_ == 3 ? 16 : 0;
}

QString PanelDisplay::titlePiece() {
    // The cached piece stays valid until tick() or ShowTitle() clears it.
    if (!piece_.isEmpty()) return piece_;
    int field = titleField();
    // A title that fits the field is shown whole and never scrolls.
    if (title_.size() <= field) {
        piece_ = title_;
        offset_ = 0;
        return piece_;
    }
    // The loop is the title, three spaces and the title again, so offset n + 3 would show the same
    // text as offset 0. Example: a 20-character title steps through offsets 0 to 22, then starts
    // again at 0.
    if (offset_ > title_.size() + 2) offset_ = 0;
    QString loop = title_ + "   " + title_;
    piece_ = loop.mid(offset_, field);
    return piece_;
}

void PanelDisplay::drawTimeText(QPainter& p, const QString& text, int x, int y, int w,
                                int colon) {
    // A colon draws nothing and only moves x on by the colon gap; every other character advances a
    // full digit width even when it has no glyph.
    for (QChar c : text) {
        if (c == ':') {
            x += colon;
            continue;
        }
        const QPixmap& glyph = c == '-' ? hyphen_ : digits_.value(c.digitValue());
        if (!glyph.isNull()) p.drawPixmap(x, y, glyph);
        x += w;
    }
}

void PanelDisplay::drawNumber(QPainter& p, const QVector<QPixmap>& digits, const QPixmap& hyphen,
                              int x, int y, int w) {
    // Track 0 shows "---"; others are zero-padded to three digits, so 7 becomes "007", while
    // numbers above 999 draw more digits.
    QString text = number_ == 0 ? QString("---") : QString::asprintf("%03d", number_);
    for (int i = 0; i < text.size(); ++i) {
        const QPixmap& glyph = text[i] == '-' ? hyphen : digits.value(text[i].digitValue());
        if (!glyph.isNull()) p.drawPixmap(x + w * i, y, glyph);
    }
}

void PanelDisplay::ShowSpeed(int tenths) {
    if (tenths == speedTenths_) return;
    speedTenths_ = tenths;
    update();
    describe();
}

QFont PanelDisplay::badgeFont() const {
    QFont small = titleFont_;
    // The badge text is one pixel smaller than the title, and never below 8 pixels.
    small.setPixelSize(std::max(8, titleHeight_ - 1));
    return small;
}

QRect PanelDisplay::speedBadgeRect() const {
    const QString speed = speedText();
    if (speed.isEmpty()) return {};
    QFontMetrics fm(badgeFont());
    // Three pixels of padding on each side and one above and below; the height is then capped for
    // each style.
    const int w = fm.horizontalAdvance(speed) + 6, h = fm.height() + 2;
    switch (style_) {
        case 1: return QRect(198 - w, 5, w, std::min(h, 14));  // the right end of the title field
        case 2: return QRect((width() - w) / 2, 60, w, std::min(h, 12));  // between the times
        default: return QRect(width() - 4 - w, 3, w, std::min(h, 13));  // right of the number
    }
}

QVector<QRect> PanelDisplay::fieldRects() const {
    // Digit size comes from the first digit bitmap, 8 by 8 when it is missing.
    const QSize digit = digits_.isEmpty() || digits_[0].isNull()
                            ? QSize(8, 8)
                            : digits_[0].deviceIndependentSize().toSize();
    const TimeLayout t = timeLayout(style_);
    // Six digits and two colons: style 1 gives 6 * 9 + 2 * 8 = 70 pixels.
    const int timeW = 6 * t.digitW + 2 * t.colon;
    // Both times come first in every style; the style's own fields follow in the switch.
    QVector<QRect> rects{QRect(t.currentX, t.currentY, timeW, digit.height()),
                         QRect(t.totalX, t.totalY, timeW, digit.height())};
    auto unitSize = [](const QPixmap& p) {
        return p.isNull() ? QSize(1, 1) : p.deviceIndependentSize().toSize();
    };
    const QSize level = unitSize(levelOn_), volume = unitSize(volumeOn_);
    switch (style_) {
        case 1:
            // Numbers and title; the title stops before the speed badge.
            rects << QRect(8, 6, (speedText().isEmpty() ? 198 : speedBadgeRect().left() - 2) - 8,
                           titleHeight_)
                  << QRect(8, 20, 4 * 44 + level.width(), level.height());
            break;
        case 2:
            // Style 2: track number, a meter of 18 steps of 2 pixels plus one unit, and 37 volume
            // columns 1 pixel apart.
            rects << QRect(3, 25, 15, digit.height())
                  << QRect(4, 9, 2 * 18 + level.width(), level.height())
                  << QRect(4, 90, 36 + volume.width(), volume.height());
            break;
        default: {
            const QSize big = titleDigits_.isEmpty() || titleDigits_[0].isNull()
                                  ? QSize(12, 12)
                                  : titleDigits_[0].deviceIndependentSize().toSize();
            // Style 3: three 12-pixel digits make the 36-pixel number, and the meter and volume
            // stacks grow upward from y 76 by 4 pixels per unit, 10 steps making 40.
            rects << QRect(53, 7, 36, big.height()) << QRect(15, 20, width() - 15, titleHeight_)
                  << QRect(83, 76 - 40, level.width(), 40 + level.height())
                  << QRect(12, 76 - 40, volume.width(), 40 + volume.height());
            break;
        }
    }
    return rects;
}

QString PanelDisplay::speedText() const {
    // 10 tenths is normal speed: the empty text hides the badge and gives style 1 its full title
    // field.
    return speedTenths_ == 10 ? QString() : QString::fromStdString(FormatSpeed(speedTenths_));
}

void PanelDisplay::paintEvent(QPaintEvent*) {
    // Qt's backing store double-buffers the widget: drawing straight to it never flickers.
    QPainter p(this);
    // The widget paints opaque, so this fill covers whatever the background bitmap does not.
    p.fillRect(rect(), QColor(22, 28, 56));
    if (!back_.isNull()) p.drawPixmap(0, 0, back_);

    if (style_ == 1 || style_ == 3) {
        const int height = titleHeight_;
        p.setFont(titleFont_);
        QString piece = titlePiece();
        if (style_ == 1) {
            p.setPen(QColor(255, 223, 64));
            int titleX = 49;
            if (count_ != 0) {
                // Example: track 5 of 12 gives "005/012:".
                QString numbers = QString::asprintf("%03d/%03d:", number_, count_);
                p.drawText(QRect(8, 6, 200, height + 6), Qt::AlignLeft | Qt::AlignTop, numbers);
                // A font wider than the skin expects moves the title along, never over them.
                titleX = std::max(49, 8 + p.fontMetrics().horizontalAdvance(numbers) + 2);
            }
            // The speed badge takes the right end of the field; the title stops before it.
            const QRect badge = speedBadgeRect();
            const int titleEnd = badge.isEmpty() ? 198 : badge.left() - 2;
            p.save();
            // The clip stops a long title at the badge; the max keeps the width from going
            // negative when the numbers push titleX past titleEnd.
            p.setClipRect(QRect(titleX, 0, std::max(0, titleEnd - titleX), height + 12));
            p.drawText(QRect(titleX, 6, titleEnd - titleX, height + 6), Qt::AlignLeft | Qt::AlignTop,
                       piece);
            p.restore();
        } else {
            p.setPen(QColor(39, 59, 82));
            p.drawText(QRect(15, 20, width() - 15, height + 4), Qt::AlignLeft | Qt::AlignTop,
                       piece);
        }
    }

    if (style_ == 2) drawNumber(p, digits_, hyphen_, 3, 25, 5);
    if (style_ == 3) drawNumber(p, titleDigits_, titleHyphen_, 53, 7, 12);

    // The badge is drawn after the title and number, so it lies on top of them.
    if (const QRect badge = speedBadgeRect(); !badge.isEmpty()) {
        p.setFont(badgeFont());
        p.fillRect(badge, speedBadgePlate());
        p.setPen(QColor(255, 223, 64));
        p.drawRect(badge.adjusted(0, 0, -1, -1));
        p.setPen(speedBadgeText());
        p.drawText(badge, Qt::AlignCenter, speedText());
    }

    TimeLayout t = timeLayout(style_);
    drawTimeText(p, current_, t.currentX, t.currentY, t.digitW, t.colon);
    drawTimeText(p, total_, t.totalX, t.totalY, t.digitW, t.colon);

    auto unit = [&](int i, int count, int x, int y, int dx, int dy, const QPixmap& on,
                    const QPixmap& off) {
        // The first count units use the lit bitmap and the rest the unlit one, each shifted by dx
        // and dy per index.
        const QPixmap& img = i < count ? on : off;
        if (!img.isNull()) p.drawPixmap(x + dx * i, y + dy * i, img);
    };
    if (style_ == 1) {
        for (int i = 0; i < 45; ++i) unit(i, level_, 8, 20, 4, 0, levelOn_, levelOff_);
    } else if (style_ == 2) {
        for (int i = 0; i < 19; ++i) unit(i, level_, 4, 9, 2, 0, levelOn_, levelOff_);
        // The volume is spread over 37 columns with rounding: volume 5 gives (185 + 10) / 11 = 17
        // columns, volume 11 gives all 37.
        int lit = (volume_ * 37 + 10) / 11;
        for (int i = 0; i < 37; ++i) unit(i, lit, 4, 90, 1, 0, volumeOn_, volumeOff_);
    } else {
        for (int i = 0; i < 11; ++i) unit(i, level_, 83, 76, 0, -4, levelOn_, levelOff_);
        for (int i = 0; i < 11; ++i) unit(i, volume_, 12, 76, 0, -4, volumeOn_, volumeOff_);
        // Play steps one frame per elapsed second: 0 seconds gives frame 19 (bitmap 20), 1 second
        // gives frame 0 (bitmap 01).
        const int frame = picture_ == 1 ? (currentSeconds_ % 20 + 19) % 20 : frame_;
        const QPixmap picture = transportPicture(picture_, frame);
        if (!picture.isNull()) p.drawPixmap(27, 38, picture);
    }
    // The mark needs both a keyboard focus reason and focus still held.
    if (keyboardFocus_ && hasFocus()) DrawFocusMark(p, rect());
}

void PanelDisplay::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A left press hands the move of the top-level window to the window system when it has a
        // native handle.
        if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
        return;
    }
    if (event->button() != Qt::RightButton) return;
    // The menu callback answers for each item through the core's ListeningCheck, or -1 when there
    // is no core; a result of 0 emits nothing.
    int id = RunPlayerMenu(this, event->globalPosition().toPoint(), [](int item) {
        PlayerCore* core = PlayerCore::instance();
        return core ? core->ListeningCheck(item) : -1;
    });
    if (id != 0) emit command(id);
}

}  // namespace pd
