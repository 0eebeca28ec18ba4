#pragma once
#include <QPixmap>
#include <QRegion>
#include <QVector>
#include <QWidget>

namespace pd {

// A slider drawn from bitmaps: a channel, its lit part (the selection) and a thumb with four
// looks (normal, pressed, hover, disabled) whose exact shape (BitmapToRegion of its image,
// black transparent) is what the mouse can grab. Horizontal unless constructed vertical.
//
// Notifications go out as scrolled(code, position) in the codes of a horizontal scroll bar:
// 5 thumb tracking while dragging, 4 thumb position when a drag ends or a click in
// click-to-position mode moves the thumb, 2 / 3 page left / right for a click in page mode,
// 8 end scroll after every button release.
// Without a loaded skin it draws nothing and ignores the mouse.
// Keys: the arrows move one position (left / down lower), Page Up / Down one page, Home and
// End to the ends; each step notifies as a click does (4, then 8). While the slider has the
// focus these keys are its own: a window shortcut on the same key (a jump on Left / Right)
// does not take them. A focus mark is drawn
// while the keyboard focus came from the keyboard. Screen readers see a slider with a value.
// Contract: user-interface thread only.
class BitmapSlider : public QWidget {
    Q_OBJECT
public:
    enum Code { PageLeft = 2, PageRight = 3, ThumbPosition = 4, ThumbTrack = 5, EndScroll = 8 };

    explicit BitmapSlider(QWidget* parent = nullptr, int controlId = 0, bool vertical = false);

    int controlId() const { return controlId_; }
    // Variant 2 is the volume slider: mask 3049, thumb 2413 / 2414 / 2411 / 2412, channel
    // 4006, lit channel 4004. false (and no skin) when a bitmap or region is missing.
    bool LoadSkin(int variant);

    void SetRange(int minimum, int maximum, bool redraw = true);
    // margins: left, top, right and bottom insets of the channel (QRect(l, t, r, b) as four
    // numbers). Resizes the slider to the channel bitmap (and the thumb's cross size).
    void SetChannel(const QRect& margins, bool midThumb, bool clickToPosition, int reserved = 0);
    void SetPos(int position);
    int GetPos() const { return pos_; }
    void SetSelection(int start, int end, bool redraw = true);
    // A step made by the user (keys, assistive tools): clamps, moves the thumb and notifies
    // thumb position (4) then end scroll (8). Nothing while disabled.
    void StepTo(int position);
    int minimum() const { return min_; }
    int maximum() const { return max_; }
    int pageSize() const { return page_; }

    QRect thumbRect() const;
    bool isDragging() const { return dragging_; }

signals:
    void scrolled(int code, int position);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int along(const QPoint& p) const { return vertical_ ? p.y() : p.x(); }
    int thumbOffsetFor(int position) const;
    int positionAt(int coordinate) const;
    bool overThumb(const QPoint& p) const;
    void updateChannel();

    int controlId_;
    bool vertical_;
    bool skinned_ = false;
    int min_ = 0, max_ = 100, pos_ = 0, page_ = 20;
    int selStart_ = 0, selEnd_ = 0;
    QRect margins_;
    QRect channel_;
    bool midThumb_ = false;
    bool clickToPosition_ = true;
    int reserved_ = 0;
    bool hover_ = false;
    bool dragging_ = false;
    bool pressed_ = false;
    bool keyboardFocus_ = false;
    QPixmap channelImage_, litImage_, mask_;
    QPixmap thumbs_[4];  // normal, pressed, hover, disabled
    QRegion thumbRegion_;
};

}  // namespace pd
