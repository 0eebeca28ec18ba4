#pragma once
#include <QHash>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

namespace pd {

// The front panel of the main window: track number, scrolling title, elapsed and total time
// in bitmap digits, level meter, master volume and (style 3) an animated transport picture.
// Everything is drawn from the module's "IDB_S_" bitmaps of the panel style (a missing bitmap
// draws nothing) and text.
//
// Styles: 1 a wide strip (title, "nnn/nnn:", times, 45-segment meter; no volume), 2 a small
// block (digits only: number, times, 19-segment meter, 37-column volume bar), 3 the tall panel
// (title, number, times, 11-unit meter and volume, transport picture).
// The marquee counts in characters of the (Unicode) title, so a wide character is never cut.
//
// Mouse: a left press moves the main window; a right press opens submenu 0 of menu 6003 and
// emits command() with the item chosen (the main window handles every command).
// Keyboard and screen readers: Tab reaches the panel (a focus mark shows it); its accessible
// name is string 10700 and its description reads the track number, title, times and volume
// (strings 10701 / 10702), kept up to date as the fields change.
// Contract: user-interface thread only. The playback worker never calls it directly; its
// reports reach the panel through the controller, queued.
class PanelDisplay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 4001;
    static constexpr int kTimerMs = 100;

    // CreatePanel: a child of mainWindow at (x, y) with the background's size; starts the
    // 100 ms animation timer.
    PanelDisplay(QWidget* mainWindow, int style, int x, int y);

    int style() const { return style_; }

    void ShowTime(int seconds);
    void ShowTitleAndTotal(int seconds, const QString& title);
    void ShowTitle(const QString& title);
    void ShowTrackNumbers(int number, int count);
    void ShowLevel(int peak);
    void ShowVolume(int level);
    void ShowTransportIcon(int picture);
    // The playback speed in tenths; shown as a badge unless it is 10: light text on a dark
    // plate of its own (readable on every panel's colours) in a place of each style where it
    // covers nothing the panel shows (style 1 shortens the title field for it). The panel's
    // accessible description names the speed.
    void ShowSpeed(int tenths);

    // One step of the 100 ms timer (public so tests can step the clock).
    void tick();

    // What the panel shows now.
    QString currentTimeText() const { return current_; }
    QString totalTimeText() const { return total_; }
    QString title() const { return title_; }
    int trackNumber() const { return number_; }
    int trackCount() const { return count_; }
    int levelSegments() const { return level_; }
    int volumeLevel() const { return volume_; }
    int transportPicture() const { return picture_; }
    // "1.5x" while the speed is not 1.0x, else empty.
    QString speedText() const;
    // Where the badge is drawn (empty while the speed is 1.0x), and its colours.
    QRect speedBadgeRect() const;
    static QColor speedBadgeText() { return QColor(255, 255, 255); }
    static QColor speedBadgePlate() { return QColor(22, 28, 56); }
    // The rectangles of what the panel shows in its style (title, numbers, times, meter,
    // volume, transport picture), in panel coordinates.
    QVector<QRect> fieldRects() const;
    int animationFrame() const { return frame_; }
    int scrollOffset() const { return offset_; }
    // The title text the next paint draws (rebuilding the piece as painting does).
    QString titlePiece();
    // Characters of the title field: 28 (style 1), 16 (style 3), 0 (style 2: no title).
    int titleField() const;

    // Lit meter segments for a peak in a style.
    static int LevelSegments(int style, int peak);
    // "hh:mm:ss" of seconds.
    static QString FormatSeconds(int seconds);

signals:
    void command(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void describe();
    QFont badgeFont() const;
    void loadBitmaps();
    QPixmap bitmap(const QString& name) const;
    // The transport picture (0 stop, 1 play, 2 pause, 3 rewind, 4 fast forward) in an
    // animation frame, decoded on first use.
    QPixmap transportPicture(int picture, int frame);
    void drawTimeText(QPainter& p, const QString& text, int x, int y, int w, int colon);
    void drawNumber(QPainter& p, const QVector<QPixmap>& digits, const QPixmap& hyphen, int x,
                    int y, int w);

    int style_;
    QFont titleFont_;
    int titleHeight_ = 10;
    QString current_ = "00:00:00";
    QString total_ = "00:00:00";
    int totalSeconds_ = 0;
    int currentSeconds_ = 0;
    QString title_;
    QString piece_;
    int offset_ = 0;
    bool titleChanged_ = false;
    int number_ = 0;
    int count_ = 0;
    int level_ = 0;
    int volume_ = 0;
    int picture_ = 0;
    int speedTenths_ = 10;
    int frame_ = 0;
    int tick_ = 0;
    bool keyboardFocus_ = false;
    QTimer timer_;

    QPixmap back_, levelOn_, levelOff_, hyphen_, volumeOn_, volumeOff_, titleHyphen_;
    QVector<QPixmap> digits_, titleDigits_;
    QHash<QString, QPixmap> pictures_;
};

}  // namespace pd
