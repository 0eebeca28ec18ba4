// The front panel in its three styles: backgrounds with the fixed marks (time colons,
// labels), time and track digits, meter and volume units, and the 50 x 50 transport
// pictures with their animation frames. Style 3 is the main window's panel and uses the
// plain names; styles 1 and 2 keep their own images below bitmaps/panel1/ and panel2/.
#include <QFont>
#include <QLinearGradient>
#include <QPen>
#include <QtMath>

#include "ArtKit.h"

namespace pd::art {
namespace {

// Shared palette: the kLcd pair shades the style 3 background from top to bottom, kUnitOff is
// every unlit unit and the zero end of a dial tick's blend, and the Dark and OnDark colours serve
// the dark panels of styles 1 and 2.
const QColor kLcdTop{238, 241, 253};
const QColor kLcdBottom{212, 219, 246};
const QColor kUnitOff{196, 204, 236};
const QColor kLevelOn{240, 150, 28};
const QColor kVolumeOn{83, 104, 200};
const QColor kTrackInk{72, 90, 178};
const QColor kDimOnDark{58, 68, 108};
const QColor kGhostSegment{40, 50, 88};
const QColor kLevelOnDark{255, 194, 76};

// Draws s with its baseline, not its top, at (x, y), bold unless told otherwise, with 0.6 pixels
// of extra letter spacing; the painter keeps this font and pen for later drawing.
void text(QPainter& p, qreal x, qreal y, const QString& s, int px, const QColor& c,
          bool bold = true) {
    QFont font("DejaVu Sans");
    font.setPixelSize(px);
    font.setBold(bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    font.setHintingPreference(QFont::PreferFullHinting);
    p.setFont(font);
    p.setPen(c);
    p.drawText(QPointF(x, y), s);
}

// Colon positions of an "hh:mm:ss" time drawn from x with digit width dw and colon advance.
std::vector<int> colonsOf(int x, int dw, int advance) {
    // Two digits come before each colon, so x = 16, dw = 12 and advance = 3 give colons at 16 + 24
    // = 40 and 40 + 3 + 24 = 67, the same gaps drawPanel's drawTime leaves between digits.
    int first = x + 2 * dw;
    return {first, first + advance + 2 * dw};
}

// Sets each pixel of the w x h block directly, with no QPainter; each renderer ends its painter's
// scope before calling it, so the painter is finished with the image first.
void dot(QImage& image, int x, int y, int w, int h, const QColor& c) {
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < h; ++j) image.setPixelColor(x + i, y + j, c);
}

// Background of the dark panels (styles 1 and 2).
QImage darkLcd(int w, int h) {
    QImage image = Canvas(w, h, color::LcdDark);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(38, 48, 88));
    g.setColorAt(1, QColor(22, 28, 56));
    p.fillRect(image.rect(), g);
    p.setPen(QColor(12, 16, 34));
    p.drawRect(0, 0, w - 1, h - 1);
    p.setPen(QColor(255, 255, 255, 18));
    p.drawLine(1, 1, w - 2, 1);
    return image;
}

// ---- Style 3: the main window's panel -------------------------------------------------

void renderStyle3(Output& out) {
    const int w = 128, h = 144;
    QImage image = Canvas(w, h);
    {
        QPainter p(&image);
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, kLcdTop);
        g.setColorAt(1, kLcdBottom);
        p.fillRect(image.rect(), g);
        p.setPen(color::HeaderDark);
        p.drawRect(0, 0, w - 1, h - 1);
        p.setPen(QColor(255, 255, 255, 200));
        p.drawLine(1, h - 2, w - 2, h - 2);
        // Title well.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(103, 122, 211, 26));
        // Half-pixel coordinates with antialiasing put the soft rectangle's edges on whole pixels;
        // antialiasing goes off again so the labels and divider stay sharp.
        p.drawRoundedRect(QRectF(10, 18.5, 108, 15), 3, 3);
        p.setRenderHint(QPainter::Antialiasing, false);
        text(p, 15, 15, "TRACK", 7, kTrackInk);
        text(p, 10, 89, "VOL", 7, kVolumeOn);
        text(p, 82, 89, "LVL", 7, kLevelOn.darker(115));
        // Divider between the picture and the times.
        p.setPen(QColor(103, 122, 211, 90));
        p.drawLine(10, 95, w - 11, 95);
        text(p, 98, 110, "TIME", 7, color::Ink);
        text(p, 98, 132, "ALL", 7, color::Ink);
    }
    // These rows are where drawPanel places the current and total times in style 3; each colon is
    // two 2 x 2 dots at rows 2 and 6 of the 9-pixel digit height, one pixel into the 3-pixel colon
    // gap.
    for (int y : {102, 124}) {
        for (int x : colonsOf(16, 12, 3)) {
            dot(image, x + 1, y + 2, 2, 2, color::Ink);
            dot(image, x + 1, y + 6, 2, 2, color::Ink);
        }
    }
    out.save("bitmaps/IDB_S_PANEL", image);

    const PixelFont& font = BoldDigits8x9();
    // Index 10 is saved as HYPHEN, so the set covers 0 to 9 and the dash; each glyph sits 2 pixels
    // in from the left of a 12-pixel image, matching the 12-pixel pitch drawPanel uses, and the
    // TITLE_ set repeats it in the track ink.
    for (int d = 0; d <= 10; ++d) {
        QImage digit = Canvas(12, 9), title = Canvas(12, 9);
        DrawPixelGlyph(digit, font, d, 2, 0, color::Ink);
        DrawPixelGlyph(title, font, d, 2, 0, kTrackInk);
        QString suffix = d == 10 ? QString("HYPHEN") : QString("NO_%1").arg(d);
        out.save("bitmaps/IDB_S_" + suffix, digit);
        out.save("bitmaps/IDB_S_TITLE_" + suffix, title);
    }
    // Meter and volume units, 9 x 4, stacked upward: a 3-pixel bar under a 1-pixel gap.
    auto unit = [](const QColor& c) {
        // Row 0 stays unfilled as the gap and the bar's top row is lightened; drawPanel stacks
        // these at a 4-pixel pitch, so one empty row separates each bar from the next.
        QImage u = Canvas(9, 4);
        QPainter p(&u);
        p.fillRect(0, 1, 9, 3, c);
        p.fillRect(0, 1, 9, 1, c.lighter(112));
        return u;
    };
    out.save("bitmaps/IDB_S_LEVEL_P", unit(kLevelOn));
    out.save("bitmaps/IDB_S_LEVEL_N", unit(kUnitOff));
    out.save("bitmaps/IDB_S_VOLUME_P", unit(kVolumeOn));
    out.save("bitmaps/IDB_S_VOLUME_N", unit(kUnitOff));
}

// ---- Style 1: a wide dark strip --------------------------------------------------------

// Seven-segment digit, 9 x 14: segments lit in the text colour over dim ghosts.
QImage segmentDigit(int d) {
    // Lit segment letters for digits 0 to 9; entry 10 lights only the middle bar g, which serves
    // as the hyphen.
    static const char* kLit[] = {"abcdef", "bc",  "abdeg",   "abcdg",  "bcfg", "acdfg",
                                 "acdefg", "abc", "abcdefg", "abcdfg", "g"};
    struct Seg {
        char name;
        int x, y, w, h;
    };
    // Segments are 2 pixels thick inside an 8 x 14 area; the ninth image column stays blank,
    // matching the 9-pixel digit pitch of style 1 in drawPanel.
    static const Seg kSegs[] = {{'a', 2, 0, 4, 2},  {'b', 6, 2, 2, 4}, {'c', 6, 8, 2, 4},
                                {'d', 2, 12, 4, 2}, {'e', 0, 8, 2, 4}, {'f', 0, 2, 2, 4},
                                {'g', 2, 6, 4, 2}};
    QImage image = Canvas(9, 14);
    QPainter p(&image);
    QString lit = kLit[d];
    for (const Seg& s : kSegs) {
        p.fillRect(s.x, s.y, s.w, s.h,
                   lit.contains(QChar(s.name)) ? color::LcdText : kGhostSegment);
    }
    return image;
}

void renderStyle1(Output& out) {
    const int w = 376, h = 28;
    QImage image = darkLcd(w, h);
    {
        QPainter p(&image);
        p.setPen(kDimOnDark);
        p.drawLine(200, 5, 200, 22);
        p.drawLine(286, 5, 286, 22);
        text(p, 206, 26, "TIME", 6, QColor(120, 132, 190));
        text(p, 297, 26, "TOTAL", 6, QColor(120, 132, 190));
    }
    // 206 and 297 are the style 1 time origins in drawPanel; with 9-pixel digits and an 8-pixel
    // colon advance, 206 gives colons at 224 and 250, each with 2 x 2 dots 3 pixels in, at rows 7
    // and 13.
    for (int x0 : {206, 297}) {
        for (int x : colonsOf(x0, 9, 8)) {
            dot(image, x + 3, 4 + 3, 2, 2, color::LcdText);
            dot(image, x + 3, 4 + 9, 2, 2, color::LcdText);
        }
    }
    out.save("bitmaps/panel1/IDB_S_PANEL", image);
    for (int d = 0; d <= 10; ++d)
        out.save(d == 10 ? QString("bitmaps/panel1/IDB_S_HYPHEN")
                         : QString("bitmaps/panel1/IDB_S_NO_%1").arg(d),
                 segmentDigit(d));
    // Fills 3 of the 4 columns; drawn at a 4-pixel pitch, the fourth column leaves a one-pixel gap
    // between segments.
    auto segment = [](const QColor& c) {
        QImage u = Canvas(4, 3);
        QPainter(&u).fillRect(0, 0, 3, 3, c);
        return u;
    };
    out.save("bitmaps/panel1/IDB_S_LEVEL_P", segment(kLevelOnDark));
    out.save("bitmaps/panel1/IDB_S_LEVEL_N", segment(kDimOnDark));
}

// ---- Style 2: a small dark block ------------------------------------------------------

void renderStyle2(Output& out) {
    const int w = 46, h = 100;
    QImage image = darkLcd(w, h);
    {
        QPainter p(&image);
        p.setPen(kDimOnDark);
        for (int y : {20, 40, 86}) p.drawLine(3, y, w - 4, y);
        text(p, 23, 33, "TRK", 6, QColor(120, 132, 190), 0);
    }
    for (int y : {49, 73}) {
        // colonsOf(3, 5, 4) gives colons at 13 and 27; each colon is two single-pixel dots, one
        // pixel into the gap.
        for (int x : colonsOf(3, 5, 4)) {
            dot(image, x + 1, y + 3, 1, 1, color::LcdText);
            dot(image, x + 1, y + 6, 1, 1, color::LcdText);
        }
    }
    out.save("bitmaps/panel2/IDB_S_PANEL", image);
    const PixelFont& font = SmallDigits4x7();
    for (int d = 0; d <= 10; ++d) {
        QImage digit = Canvas(5, 9);
        DrawPixelGlyph(digit, font, d, 0, 1, color::LcdText);
        out.save(d == 10 ? QString("bitmaps/panel2/IDB_S_HYPHEN")
                         : QString("bitmaps/panel2/IDB_S_NO_%1").arg(d),
                 digit);
    }
    // Fills the leftmost lit columns of a w x h image; a level unit is 2 wide with one lit column,
    // drawn at pitch 2, while a volume unit is one lit column drawn at pitch 1, so lit volume
    // units merge into a solid bar.
    auto column = [](int w, int h, int lit, const QColor& c) {
        QImage u = Canvas(w, h);
        QPainter(&u).fillRect(0, 0, lit, h, c);
        return u;
    };
    out.save("bitmaps/panel2/IDB_S_LEVEL_P", column(2, 7, 1, kLevelOnDark));
    out.save("bitmaps/panel2/IDB_S_LEVEL_N", column(2, 7, 1, kDimOnDark));
    out.save("bitmaps/panel2/IDB_S_VOLUME_P", column(1, 5, 1, color::LcdText));
    out.save("bitmaps/panel2/IDB_S_VOLUME_N", column(1, 5, 1, kDimOnDark));
}

// ---- Transport pictures ---------------------------------------------------------------

// A dial of 20 ticks around the centre symbol. lit(i) gives tick i's strength 0..1
// (tick 0 at the top, clockwise).
QImage dial(const std::function<qreal(int)>& lit, const Symbol& symbol, bool active) {
    QImage image = Canvas(50, 50);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPointF c(25, 25);
    p.setPen(QPen(QColor(103, 122, 211, active ? 150 : 90), 1.2));
    p.setBrush(QColor(255, 255, 255, active ? 150 : 110));
    p.drawEllipse(c, 15.5, 15.5);
    for (int i = 0; i < 20; ++i) {
        // Ticks are 18 degrees apart, 20 to a circle; subtracting 90 degrees puts tick 0 at the
        // top, and because image y grows downward, rising i moves clockwise.
        qreal a = qDegreesToRadians(i * 18.0 - 90);
        QPointF dir(std::cos(a), std::sin(a));
        qreal s = lit(i);
        QColor off = kUnitOff;
        QColor on = kLevelOn;
        // Linear blend from kUnitOff at strength 0 to kLevelOn at 1; strength 0.55 lands a little
        // past halfway.
        QColor col(off.red() + (on.red() - off.red()) * s,
                   off.green() + (on.green() - off.green()) * s,
                   off.blue() + (on.blue() - off.blue()) * s);
        p.setPen(QPen(col, s > 0.5 ? 3.2 : 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + dir * 19.0, c + dir * 22.5);
    }
    symbol(p, QRectF(9, 9, 32, 32), color::Ink);
    return image;
}

void renderTransport(Output& out) {
    // Play: one lit tick a second with a fading trail, tick k lit in picture k (20 at the top).
    for (int k = 1; k <= 20; ++k) {
        int head = k % 20;
        auto lit = [head](int i) {
            // back counts how far tick i trails the head clockwise: with head 1, tick 1 gets 1.0,
            // tick 0 gets 0.55, tick 19 gets 0.25 and the rest 0.
            int back = (head - i + 20) % 20;
            return back == 0 ? 1.0 : back == 1 ? 0.55 : back == 2 ? 0.25 : 0.0;
        };
        out.save(QString("bitmaps/IDB_S_C_PLAY_%1").arg(k, 2, 10, QChar('0')),
                 dial(lit, sym::Play, true));
    }
    // Fast-forward and rewind: a bright arc running round twice a second.
    for (int k = 1; k <= 10; ++k) {
        for (bool forward : {true, false}) {
            // The head moves two ticks per frame, clockwise for fast-forward (k = 10 gives 0) and
            // counter-clockwise for rewind (k = 1 gives 18), so ten frames make one turn.
            int head = forward ? (k * 2) % 20 : (20 - k * 2) % 20;
            auto lit = [head, forward](int i) {
                int back = forward ? (head - i + 20) % 20 : (i - head + 20) % 20;
                // The four ticks behind the head fade 1.0, 0.75, 0.5, 0.25; for rewind the trail
                // lies clockwise of the head, because the head moves the other way.
                return back < 4 ? 1.0 - back * 0.25 : 0.0;
            };
            out.save(QString("bitmaps/IDB_S_C_%1_%2")
                         .arg(forward ? "FF" : "REW")
                         .arg(k, 2, 10, QChar('0')),
                     dial(lit, forward ? sym::FastForward : sym::Rewind, true));
        }
    }
    // Stop, next and previous get an unlit dial drawn inactive; pause gets every tick at the same
    // weak strength.
    auto dark = [](int) { return 0.0; };
    auto all = [](int) { return 0.35; };
    out.save("bitmaps/IDB_S_C_STOP", dial(dark, sym::Stop, false));
    out.save("bitmaps/IDB_S_C_PAUSE", dial(all, sym::Pause, true));
    out.save("bitmaps/IDB_S_C_NEXT", dial(dark, sym::Next, false));
    out.save("bitmaps/IDB_S_C_PREV", dial(dark, sym::Prev, false));
}

}  // namespace

void RenderPanels(Output& out) {
    renderStyle3(out);
    renderStyle1(out);
    renderStyle2(out);
    renderTransport(out);
}

}  // namespace pd::art
