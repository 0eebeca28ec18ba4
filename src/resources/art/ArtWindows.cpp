// Window skins: the main window's face, the edit window's frame pieces, the message box
// icons, the volume slider and the track list's header icons.
#include <QFont>
#include <QLinearGradient>
#include <QPen>
#include <QRadialGradient>

#include "ArtKit.h"

namespace pd::art {
namespace {

// Lays s out inside r by the Qt alignment flags; extra letter spacing is set only when spacing is
// nonzero, and the painter keeps this font and pen afterward.
void text(QPainter& p, const QRectF& r, int flags, const QString& s, int px, const QColor& c,
          bool bold, qreal spacing = 0) {
    QFont font("DejaVu Sans");
    font.setPixelSize(px);
    font.setBold(bold);
    if (spacing) font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    font.setHintingPreference(QFont::PreferFullHinting);
    p.setFont(font);
    p.setPen(c);
    p.drawText(r, flags, s);
}

// Text pressed into the face: a light edge below a darker letter.
void engraved(QPainter& p, const QRectF& r, int flags, const QString& s, int px, qreal spacing) {
    // The light copy goes one pixel lower first and the dark letter over it, so the light shows
    // only along each letter's lower edge.
    text(p, r.translated(0, 1), flags, s, px, QColor(255, 255, 255, 120), true, spacing);
    text(p, r, flags, s, px, QColor(96, 110, 180), true, spacing);
}

void renderMainFace(Output& out) {
    const int w = 471, h = 249;
    QImage image = Canvas(w, h, color::Face);
    QPainter p(&image);
    // Body.
    QLinearGradient body(0, 0, 0, h);
    body.setColorAt(0, QColor(182, 192, 238));
    body.setColorAt(1, QColor(156, 168, 224));
    // The body gradient covers the whole Canvas fill; the header then overpaints rows 0 to 31,
    // with a dark line at row 32 and a light one at row 33 as its lower edge.
    p.fillRect(image.rect(), body);
    // Header strip with the name.
    QLinearGradient header(0, 0, 0, 32);
    header.setColorAt(0, QColor(116, 134, 220));
    header.setColorAt(1, QColor(96, 115, 204));
    p.fillRect(0, 0, w, 32, header);
    p.fillRect(0, 32, w, 1, color::HeaderDark);
    p.fillRect(0, 33, w, 1, QColor(255, 255, 255, 90));
    p.setRenderHint(QPainter::Antialiasing);
    // The mark: an amber disc with a play triangle.
    QRadialGradient disc(QPointF(18, 13), 11);
    disc.setColorAt(0, QColor(255, 222, 150));
    disc.setColorAt(1, color::Selection);
    p.setPen(QPen(color::SelectionDark, 1));
    p.setBrush(disc);
    p.drawEllipse(QPointF(20, 16), 9, 9);
    QPainterPath tri;
    tri.moveTo(17.5, 11.5);
    tri.lineTo(25, 16);
    tri.lineTo(17.5, 20.5);
    tri.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color::Ink);
    p.drawPath(tri);
    text(p, QRectF(36, 0, 200, 32), Qt::AlignVCenter | Qt::AlignLeft, "Tavelle", 15, Qt::white,
         true);
    text(p, QRectF(100, 1, 200, 32), Qt::AlignVCenter | Qt::AlignLeft, "Pocketdeck", 14,
         color::HeaderFrame, false);

    // The panel's recess (the panel is 128 x 144 at (18, 44)).
    QRectF recess(12.5, 38.5, 140, 156);
    // The light outline goes one pixel lower first and the dark-edged recess over it, so only a
    // light line shows beneath the bottom; the recess leaves roughly six pixels around the 128 x
    // 144 panel.
    p.setPen(QPen(QColor(255, 255, 255, 150), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(recess.translated(0, 1), 7, 7);
    p.setPen(QPen(color::HeaderDark, 1));
    p.setBrush(QColor(118, 132, 204));
    p.drawRoundedRect(recess, 7, 7);

    // The key plate behind the transport and volume keys.
    QRectF plate(161.5, 41.5, 290, 102);
    p.setPen(QPen(QColor(128, 141, 206), 1));
    QLinearGradient plateFill(0, plate.top(), 0, plate.bottom());
    plateFill.setColorAt(0, QColor(196, 204, 242));
    plateFill.setColorAt(1, QColor(176, 186, 234));
    p.setBrush(plateFill);
    p.drawRoundedRect(plate, 9, 9);
    p.setPen(QPen(QColor(255, 255, 255, 140), 1));
    p.setBrush(Qt::NoBrush);
    // A second outline one pixel inside, with its radius reduced to match, gives the plate a light
    // inner edge.
    p.drawRoundedRect(plate.adjusted(1, 1, -1, -1), 8, 8);
    // Divider between the stop/pause pair and the volume keys.
    p.setPen(QPen(QColor(128, 141, 206), 1));
    p.drawLine(QPointF(330.5, 104), QPointF(330.5, 130));

    // Speaker grille.
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 36; ++col) {
            // Odd rows shift by half the 7.6-pixel pitch, so the holes form a staggered grid.
            qreal x = 170 + col * 7.6 + (row % 2) * 3.8;
            qreal y = 156 + row * 7;
            if (x > 442) continue;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 110));
            // Each hole is a light dot 0.8 pixel lower with a dark dot over it, the same
            // pressed-in look as the engraved lettering.
            p.drawEllipse(QPointF(x, y + 0.8), 1.9, 1.9);
            p.setBrush(QColor(84, 98, 170));
            p.drawEllipse(QPointF(x, y), 1.8, 1.8);
        }
    }
    // Footer line and engraved lettering.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(12, 203, w - 24, 1, QColor(128, 141, 206));
    p.fillRect(12, 204, w - 24, 1, QColor(255, 255, 255, 100));
    p.setRenderHint(QPainter::Antialiasing);
    engraved(p, QRectF(16, 210, 200, 24), Qt::AlignLeft | Qt::AlignVCenter, "POCKETDECK", 13, 2.5);
    engraved(p, QRectF(w - 216, 210, 200, 24), Qt::AlignRight | Qt::AlignVCenter,
             "VOICE MESSAGE PLAYER", 9, 1.5);
    // The window's edge.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(color::HeaderDark);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, w - 1, h - 1);
    // The painter is ended before saving so that all drawing has reached the image.
    p.end();
    out.save("bitmaps/IDB_S_BACK", image);
}

// ---- Edit window frame ----------------------------------------------------------------
// The rim is five pixels deep; listed from the outside inward.
const QColor kRim[5] = {QColor(62, 78, 160), QColor(103, 122, 211), QColor(150, 163, 224),
                        QColor(196, 204, 240), color::Face};

// Paints five one-pixel stripes; with outsideFirst false the order flips, so for the bottom edge
// row 0 is the face colour and row 4 the outermost rim colour.
QImage rimStrip(int w, int h, bool horizontal, bool outsideFirst) {
    QImage image = Canvas(w, h);
    QPainter p(&image);
    for (int i = 0; i < 5; ++i) {
        QColor c = kRim[outsideFirst ? i : 4 - i];
        if (horizontal)
            p.fillRect(0, i, w, 1, c);
        else
            p.fillRect(i, 0, 1, h, c);
    }
    return image;
}

// A 5 x 5 corner: the rim ring index is the larger distance from the two outer edges.
QImage rimCorner(bool left, bool top) {
    // The ring index is the smaller of the two distances from the outer edges: in the top-left
    // corner, pixel (3, 1) gets kRim[1], and the whole outer row and column get kRim[0].
    QImage image = Canvas(5, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            int dx = left ? x : 4 - x, dy = top ? y : 4 - y;
            image.setPixelColor(x, y, kRim[std::min(dx, dy)]);
        }
    }
    return image;
}

void renderEditFrame(Output& out) {
    // Only three corners are saved here; the size grip below supplies the bottom-right one.
    out.save("bitmaps/3035", rimStrip(128, 5, true, true));    // top edge
    out.save("bitmaps/3029", rimStrip(128, 5, true, false));   // bottom edge
    out.save("bitmaps/3031", rimStrip(5, 128, false, true));   // left edge
    out.save("bitmaps/3033", rimStrip(5, 128, false, false));  // right edge
    out.save("bitmaps/3032", rimCorner(true, true));
    out.save("bitmaps/3034", rimCorner(false, true));
    out.save("bitmaps/3030", rimCorner(true, false));

    // Size grip 12 x 12 in the bottom-right corner, carrying the rim's corner.
    QImage grip = Canvas(12, 12, color::Face);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            // Pixels within five of the right or bottom edge take the rim colour for the smaller
            // distance, and the rest keep the face: (11, 2) gets kRim[0], (8, 9) gets kRim[2], (3,
            // 3) stays face.
            int dx = 11 - x, dy = 11 - y;
            if (dx < 5 || dy < 5) grip.setPixelColor(x, y, kRim[std::min(dx, dy)]);
        }
    }
    // Six dots form a stepped triangle whose square corner points to the bottom right; each dark
    // dot has a light pixel just below and to its right.
    for (auto [x, y] : {std::pair{5, 1}, {3, 3}, {5, 3}, {1, 5}, {3, 5}, {5, 5}}) {
        grip.setPixelColor(x, y, color::HeaderDark);
        grip.setPixelColor(x + 1, y + 1, QColor(236, 239, 252));
    }
    out.save("bitmaps/609", grip);

    // Under the header: a 7-pixel bevel (dark edge, then a shadow fading into the face).
    const QColor shade[7] = {QColor(72, 90, 178),
                             QColor(128, 141, 206),
                             QColor(146, 158, 218),
                             QColor(156, 167, 223),
                             QColor(162, 173, 227),
                             QColor(166, 177, 229),
                             color::Face};
    // Every row is one solid shade, so the 128-pixel bar can be tiled sideways to any width.
    QImage bar = Canvas(128, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 128; ++x) bar.setPixelColor(x, y, shade[y]);
    out.save("bitmaps/3037", bar);
    // Column 0 below the first row takes the same colour as kRim[2], so the left end of the bevel
    // continues the rim's middle ring.
    QImage barLeft = Canvas(3, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 3; ++x)
            barLeft.setPixelColor(x, y, x == 0 && y > 0 ? QColor(150, 163, 224) : shade[y]);
    out.save("bitmaps/3036", barLeft);
    // Right of the header: the rim meets the header; the right edge's columns over the
    // header's colour band.
    auto rightPiece = [](int h, const QColor& inner) {
        // Column 0 is the given inner colour and columns 1 to 4 run kRim[3] down to kRim[0], the
        // right edge strip's columns with the face column replaced.
        QImage piece = Canvas(5, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 5; ++x) piece.setPixelColor(x, y, x == 0 ? inner : kRim[4 - x]);
        return piece;
    };
    // The 7-row piece sits beside the bevel bar and the 36-row piece beside the header band, each
    // with the colour it meets on its left; shootEditWindow places them at y 44 and y 8.
    out.save("bitmaps/3038", rightPiece(7, QColor(128, 141, 206)));
    out.save("bitmaps/3039", rightPiece(36, color::Header));
    QImage top = rightPiece(3, color::HeaderFrame);
    for (int x = 0; x < 5; ++x) top.setPixelColor(x, 0, kRim[std::min(4 - x, 0) + 0]);
    out.save("bitmaps/3040", top);
}

// ---- Message box icons, 32 x 32 -------------------------------------------------------

QImage badge(const QColor& fill, const QColor& edge, const QString& glyph, const QColor& ink,
             bool triangle) {
    QImage image = Canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 52, 120, 60));
    QPainterPath shape;
    if (triangle) {
        shape.moveTo(16, 2.5);
        shape.lineTo(30, 28);
        shape.lineTo(2, 28);
        shape.closeSubpath();
    } else {
        shape.addEllipse(QPointF(16, 15.5), 13.5, 13.5);
    }
    // The shape is first filled 1.5 pixels lower in a translucent dark colour as a drop shadow,
    // then filled in place with a gradient that lightens toward the top and a 1.2-pixel edge.
    p.drawPath(shape.translated(0, 1.5));
    QLinearGradient g(0, 2, 0, 30);
    g.setColorAt(0, fill.lighter(118));
    g.setColorAt(1, fill);
    p.setBrush(g);
    p.setPen(QPen(edge, 1.2));
    p.drawPath(shape);
    QFont font("DejaVu Sans");
    // The triangle takes a smaller font and a text box starting at y 7, so its glyph sits in the
    // wider lower part; the circle's box is centred on the disc.
    font.setPixelSize(triangle ? 17 : 19);
    font.setBold(true);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(0, triangle ? 7 : 1, 32, triangle ? 22 : 29), Qt::AlignCenter, glyph);
    return image;
}

void renderMessageIcons(Output& out) {
    out.save("bitmaps/2151",
             badge(color::Header, color::HeaderDark, "i", Qt::white, false));  // information
    out.save("bitmaps/2152",
             badge(QColor(72, 90, 178), color::Ink, "?", Qt::white, false));  // question
    out.save("bitmaps/2153",
             badge(color::Error, QColor(150, 36, 44), QString(QChar(0x00D7)), Qt::white, false));
    out.save("bitmaps/2154",
             badge(color::Selection, color::SelectionDark, "!", color::Ink, true));  // warning
}

// ---- Volume slider (channel 40 x 20, thumb 10 x 20) -----------------------------------
// Thumb images are black outside their shape (the key colour of their regions); the mask
// is white inside the thumb and black outside.

QImage thumb(Key state) {
    // Starts fully black: black is the key colour outside the thumb, and the mask built in
    // renderSlider depends on it.
    QImage image = Canvas(10, 20, Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Only the focused and disabled states replace the dark edge; any state not listed, Normal
    // included, takes the default light gradient.
    QColor top, bottom, edge = color::HeaderDark;
    switch (state) {
        case Key::Pressed:
            top = color::SelectionDark;
            bottom = color::Selection;
            break;
        case Key::Focused:
            top = QColor(255, 226, 160);
            bottom = color::Selection;
            edge = color::SelectionDark;
            break;
        case Key::Disabled:
            top = QColor(204, 209, 234);
            bottom = QColor(190, 197, 228);
            edge = QColor(150, 160, 205);
            break;
        default:
            top = QColor(250, 251, 255);
            bottom = QColor(198, 206, 240);
            break;
    }
    QLinearGradient g(0, 1, 0, 19);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(edge, 1));
    p.setBrush(g);
    // Every state draws this same rectangle, so all four images share one outline and a single
    // mask fits them all.
    p.drawRoundedRect(QRect(0, 1, 9, 17), 3, 3);
    QColor grip = state == Key::Disabled ? QColor(160, 168, 206) : color::HeaderDark;
    // Three 4-pixel grip lines, at rows 6, 9 and 12.
    for (int y : {7, 10, 13}) p.fillRect(3, y - 1, 4, 1, grip);
    return image;
}

void renderSlider(Output& out) {
    auto channel = [](bool lit) {
        // The channel starts fully transparent, unlike the thumb's black key.
        QImage image = Canvas(40, 20, QColor(0, 0, 0, 0));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF groove(1.5, 7.5, 37, 5);
        p.setPen(QPen(QColor(255, 255, 255, 150), 1));
        // Highlight one pixel lower, then the groove drawn over it, leaving a light line along its
        // bottom.
        p.drawRoundedRect(groove.translated(0, 1), 2.5, 2.5);
        p.setPen(QPen(color::HeaderDark, 1));
        p.setBrush(lit ? color::Selection : QColor(110, 124, 196));
        p.drawRoundedRect(groove, 2.5, 2.5);
        return image;
    };
    out.save("bitmaps/4006", channel(false));
    out.save("bitmaps/4004", channel(true));
    out.save("bitmaps/2413", thumb(Key::Normal));
    out.save("bitmaps/2414", thumb(Key::Pressed));
    out.save("bitmaps/2411", thumb(Key::Focused));
    out.save("bitmaps/2412", thumb(Key::Disabled));
    // Mask: white where any thumb image is not black.
    QImage mask = Canvas(10, 20, Qt::black);
    // Built from the Normal thumb alone; every pixel other than pure black becomes white in the
    // mask.
    QImage shape = thumb(Key::Normal);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x)
            if (shape.pixelColor(x, y) != QColor(Qt::black)) mask.setPixelColor(x, y, Qt::white);
    out.save("bitmaps/3049", mask);
}

// ---- Track list icons, 16 x 16 --------------------------------------------------------

void renderListIcons(Output& out) {
    out.save("icons/19", Canvas(16, 16));  // row height only
    out.save("icons/26", Canvas(16, 16));  // header without arrow
    auto arrow = [](bool up) {
        QImage image = Canvas(16, 16);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tri;
        // Both arrows span x 3.5 to 12.5 and y 5 to 11 and are filled in the header's dark colour
        // with no outline.
        if (up) {
            tri.moveTo(8, 5);
            tri.lineTo(12.5, 11);
            tri.lineTo(3.5, 11);
        } else {
            tri.moveTo(3.5, 5);
            tri.lineTo(12.5, 5);
            tri.lineTo(8, 11);
        }
        tri.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color::HeaderDark);
        p.drawPath(tri);
        return image;
    };
    out.save("icons/29", arrow(true));   // ascending
    out.save("icons/12", arrow(false));  // descending
}

}  // namespace

void RenderWindows(Output& out) {
    renderMainFace(out);
    renderEditFrame(out);
    renderMessageIcons(out);
    renderSlider(out);
    renderListIcons(out);
}

}  // namespace pd::art
