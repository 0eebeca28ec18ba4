/*
 * Provides the shared drawing kit of the skin renderer. Output::save writes each image as an
 * unfiltered RGBA PNG through libpng, creating its folder first and recording any failure.
 * KeyImage paints a key face on a transparent Canvas with PaintKey or PaintHeaderKey, whose
 * colours come from LookOf, and then calls a Symbol with the ink for that state. The sym functions
 * draw each pictogram centred in the box they receive, sized from its shorter side or in fixed
 * pixels. The pixel fonts are '#' row tables, built once on first use and stamped pixel by pixel
 * by DrawPixelGlyph.
 */
#include "ArtKit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLinearGradient>
#include <QPen>
#include <png.h>

#include <cstdio>

namespace pd::art {

namespace {

// Writes the rows of rgba to file as an 8-bit RGBA PNG whose rows are stored without a
// prediction filter: for flat, drawn artwork that is as small as the filtered image and about
// three times as fast to read, and the player reads its skin at every start.
bool writeRows(png_structp png, png_infop info, FILE* file, const QImage& rgba) {
    // libpng reports errors by jumping back here, so any failure in the calls below makes the
    // function return false instead of continuing.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rgba.width()),
                 static_cast<png_uint_32>(rgba.height()), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The filter can only be chosen once the header is set and must be set before png_write_info;
    // level 9 then trades write time for size, and the skin is written only once.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    // Each scanline of an RGBA8888 image is already width × 4 bytes in R, G, B, A order, which is
    // exactly the PNG row layout declared above.
    for (int y = 0; y < rgba.height(); ++y) png_write_row(png, rgba.constScanLine(y));
    png_write_end(png, info);
    return true;
}

bool writeUnfilteredPng(const QString& path, const QImage& image) {
    // The conversion also turns the premultiplied canvas into straight alpha, which is what PNG
    // stores; writing the ARGB32 bytes directly would give the wrong channel order.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // ok is worked out before closing so that the file is closed whether or not writing succeeded.
    bool ok = png && info && writeRows(png, info, file, rgba);
    png_destroy_write_struct(&png, &info);
    // A failed fclose also counts as a failure, because buffered data may not have reached the
    // disk.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

// rel is relative to the output root, and ".png" is appended here, so callers pass names without
// an extension.
void Output::save(const QString& rel, const QImage& image) {
    QString path = root_ + "/" + rel + ".png";
    // Creates every missing parent folder, e.g. root/bitmaps/panel1 for
    // "bitmaps/panel1/IDB_S_NO_0".
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!writeUnfilteredPng(path, image)) {
        std::fprintf(stderr, "pdres-render: cannot write %s\n", qPrintable(path));
        // failed_ is never reset, so a single failed write marks the whole run as failed.
        failed_ = true;
    }
    // The count goes up even when writing fails, so count() is the number of images attempted, not
    // the number written.
    ++count_;
}

QImage Canvas(int w, int h, QColor fill) {
    // Premultiplied ARGB32 is the format QPainter draws into fastest; with the default transparent
    // fill, everything a key leaves unpainted stays see-through.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

namespace {

struct KeyLook {
    QColor top, bottom, border, highlight;
};

KeyLook LookOf(Key state) {
    switch (state) {
        case Key::Pressed:
            // A highlight alpha of 0 makes PaintKey skip the inner highlight, so a pressed key
            // shows no top shine.
            return {{160, 172, 226}, {200, 208, 242}, color::HeaderDark, {255, 255, 255, 0}};
        case Key::Focused:
            return {{255, 255, 255}, {214, 220, 247}, color::SelectionDark, {255, 255, 255, 230}};
        case Key::Disabled:
            return {{204, 209, 234}, {194, 200, 230}, {150, 160, 205}, {255, 255, 255, 60}};
        case Key::Active:
        // Active (lit) and Switched (on) share the amber look; they differ only in the symbol
        // drawn on them.
        case Key::Switched:
            return {{255, 222, 150}, {255, 184, 60}, color::SelectionDark, {255, 255, 255, 200}};
        case Key::Normal:
        // Normal and any other value fall through to the light face.
        default:
            return {{248, 249, 254}, {196, 204, 238}, {88, 104, 186}, {255, 255, 255, 220}};
    }
}

}  // namespace

QColor InkFor(Key state) {
    // Every state except Disabled uses the panel's text colour; PaintHeaderKey's callers set their
    // own ink instead.
    return state == Key::Disabled ? QColor(146, 155, 196) : color::Ink;
}

void PaintKey(QPainter& p, const QRectF& rect, Key state, qreal radius) {
    KeyLook look = LookOf(state);
    // save/restore keep the caller's pen, brush and render hints unchanged; KeyImage sets
    // antialiasing again afterwards for exactly this reason.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Drop shadow one pixel below (none when pressed: the key sits lower).
    if (state != Key::Pressed && state != Key::Disabled) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 52, 120, 70));
        p.drawRoundedRect(rect.translated(0, 1), radius, radius);
    }
    // Insetting by half a pixel puts a 1 px antialiased border on pixel centres, so it stays one
    // crisp pixel wide.
    QRectF face = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    // The pressed face moves into the row KeyImage leaves free for the shadow, so the key looks
    // pushed down.
    if (state == Key::Pressed) face.translate(0, 1);
    QLinearGradient g(face.topLeft(), face.bottomLeft());
    g.setColorAt(0, look.top);
    g.setColorAt(1, look.bottom);
    p.setBrush(g);
    p.setPen(QPen(look.border, 1));
    p.drawRoundedRect(face, radius, radius);
    // Inner highlight along the top edge.
    if (look.highlight.alpha() > 0) {
        p.setPen(QPen(look.highlight, 1));
        p.setBrush(Qt::NoBrush);
        // The radius shrinks by 1 together with the inset, so the highlight follows the corners of
        // the border.
        p.drawRoundedRect(face.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    if (state == Key::Focused) {
        // The hover ring: amber just inside the border.
        p.setPen(QPen(QColor(255, 194, 76, 220), 1.5));
        // A 1.5 px pen inset by 1.25 lies just inside the border without covering it.
        p.drawRoundedRect(face.adjusted(1.25, 1.25, -1.25, -1.25), radius - 1, radius - 1);
    }
    if (state == Key::Pressed) {
        p.setPen(QPen(QColor(40, 52, 120, 80), 1));
        // A faint shadow line under the top edge, running only between the rounded corners because
        // it is inset by the radius at each end.
        p.drawLine(QPointF(face.left() + radius, face.top() + 1.5),
                   QPointF(face.right() - radius, face.top() + 1.5));
    }
    p.restore();
}

void PaintHeaderKey(QPainter& p, const QRectF& rect, Key state) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Header keys use a fixed 4 px corner and no shadow; the radius passed to KeyImage is ignored
    // for them.
    QRectF face = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill, border;
    switch (state) {
        case Key::Focused:
            fill = color::Selection;
            border = color::SelectionDark;
            break;
        case Key::Pressed:
            fill = color::SelectionDark;
            border = QColor(150, 96, 10);
            break;
        case Key::Disabled:
            fill = QColor(255, 255, 255, 25);
            border = QColor(255, 255, 255, 40);
            break;
        // Normal, Active and Switched get a translucent white face, so the header's colour shows
        // through.
        default:
            fill = QColor(255, 255, 255, 46);
            border = QColor(255, 255, 255, 110);
            break;
    }
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(face, 4, 4);
    p.restore();
}

QImage KeyImage(int w, int h, Key state, qreal radius, const Symbol& symbol, bool onHeader) {
    QImage image = Canvas(w, h);
    QPainter p(&image);
    // Ordinary keys leave their bottom row for PaintKey's drop shadow: a 48 × 44 image gets a 48 ×
    // 43 face. Header keys have no shadow and use the full height.
    QRectF rect(0, 0, w, onHeader ? h : h - 1);
    QColor ink = InkFor(state);
    if (onHeader) {
        PaintHeaderKey(p, rect, state);
        // Focused and pressed header keys are filled amber and need the dark ink; all others sit
        // on the dark header and get white or faded white.
        ink = (state == Key::Focused || state == Key::Pressed) ? color::Ink
              : state == Key::Disabled                         ? QColor(255, 255, 255, 90)
                                                               : QColor(255, 255, 255);
    } else {
        PaintKey(p, rect, state, radius);
    }
    QRectF box = rect;
    // The symbol box moves down with the pressed face so the symbol stays centred on it.
    if (state == Key::Pressed) box.translate(0, 1);
    // Antialiasing is set again because PaintKey and PaintHeaderKey restore the painter to the
    // state it had before they ran.
    p.setRenderHint(QPainter::Antialiasing);
    symbol(p, box, ink);
    return image;
}

namespace sym {
namespace {

// A square box of side s centred in r.
QRectF centred(const QRectF& r, qreal w, qreal h) {
    // The centre of r minus half the size on each axis. Example: r = 0,0,48,43 and w = h = 10 give
    // the box 19,16.5 to 29,26.5.
    return QRectF(r.center().x() - w / 2, r.center().y() - h / 2, w, h);
}

void fillPath(QPainter& p, const QPainterPath& path, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
}

// When pointsRight is set, the left edge is vertical and the apex is at the middle of the right
// edge; otherwise the shape is mirrored.
QPainterPath triangle(qreal left, qreal top, qreal w, qreal h, bool pointsRight) {
    QPainterPath path;
    if (pointsRight) {
        path.moveTo(left, top);
        path.lineTo(left + w, top + h / 2);
        path.lineTo(left, top + h);
    } else {
        path.moveTo(left + w, top);
        path.lineTo(left, top + h / 2);
        path.lineTo(left + w, top + h);
    }
    path.closeSubpath();
    return path;
}

qreal unit(const QRectF& r) {
    // Symbols scale with the shorter side, so wide keys such as STOP (76 × 33 face) get symbols
    // sized by their height.
    return std::min(r.width(), r.height());
}

}  // namespace

void Play(QPainter& p, const QRectF& r, const QColor& c) {
    // Example: a 64 × 43 face gives s = 43 × 0.42 ≈ 18.1 and a triangle 16.3 wide and 18.1 high,
    // nudged right by about 1.4 px.
    qreal s = unit(r) * 0.42;
    QRectF b = centred(r, s * 0.9, s);
    fillPath(p, triangle(b.left() + s * 0.08, b.top(), b.width(), b.height(), true), c);
}

void Pause(QPainter& p, const QRectF& r, const QColor& c) {
    qreal s = unit(r) * 0.42;
    QRectF b = centred(r, s * 0.8, s);
    // Each bar takes 36 % of the box width, which leaves a 28 % gap between the two bars.
    qreal bar = b.width() * 0.36;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(b.left(), b.top(), bar, b.height()), 1, 1);
    p.drawRoundedRect(QRectF(b.right() - bar, b.top(), bar, b.height()), 1, 1);
}

void Stop(QPainter& p, const QRectF& r, const QColor& c) {
    qreal s = unit(r) * 0.36;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(centred(r, s, s), 1.5, 1.5);
}

static void skip(QPainter& p, const QRectF& r, const QColor& c, bool forward) {
    qreal s = unit(r) * 0.38;
    QRectF b = centred(r, s * 1.05, s);
    // The bar is at least 2 px wide. A 48 × 43 face gives s ≈ 16.3 and a bar of about 2.6 px, and
    // the triangle leaves one more pixel free beside it.
    qreal bar = std::max<qreal>(2, s * 0.16);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    if (forward) {
        fillPath(p, triangle(b.left(), b.top(), b.width() - bar - 1, b.height(), true), c);
        p.drawRect(QRectF(b.right() - bar, b.top(), bar, b.height()));
    } else {
        p.drawRect(QRectF(b.left(), b.top(), bar, b.height()));
        fillPath(p, triangle(b.left() + bar + 1, b.top(), b.width() - bar - 1, b.height(), false),
                 c);
    }
}

void Next(QPainter& p, const QRectF& r, const QColor& c) {
    skip(p, r, c, true);
}
void Prev(QPainter& p, const QRectF& r, const QColor& c) {
    skip(p, r, c, false);
}

static void doubleArrow(QPainter& p, const QRectF& r, const QColor& c, bool forward) {
    qreal s = unit(r) * 0.36;
    QRectF b = centred(r, s * 1.5, s);
    // Each triangle is half the box width plus 1, and the second starts 2 px before the first
    // ends, so the two overlap by 2 px and together span exactly b.width(): 2w − 2 = width.
    qreal w = b.width() / 2 + 1;
    fillPath(p, triangle(b.left(), b.top(), w, b.height(), forward), c);
    fillPath(p, triangle(b.left() + w - 2, b.top(), w, b.height(), forward), c);
}

void FastForward(QPainter& p, const QRectF& r, const QColor& c) {
    doubleArrow(p, r, c, true);
}
void Rewind(QPainter& p, const QRectF& r, const QColor& c) {
    doubleArrow(p, r, c, false);
}

void Speaker(QPainter& p, const QRectF& r, const QColor& c, bool muted) {
    qreal s = unit(r) * 0.44;
    // All horn points below are multiples of the box height h, so the shape keeps its proportions
    // at any size.
    QRectF b = centred(r, s * 1.35, s);
    QPainterPath body;
    qreal x = b.left(), y = b.top(), h = b.height();
    body.moveTo(x, y + h * 0.32);
    body.lineTo(x + h * 0.26, y + h * 0.32);
    body.lineTo(x + h * 0.6, y);
    body.lineTo(x + h * 0.6, y + h);
    body.lineTo(x + h * 0.26, y + h * 0.68);
    body.lineTo(x, y + h * 0.68);
    body.closeSubpath();
    fillPath(p, body, c);
    // The pen is at least 1.6 px wide, so the waves or the cross stay visible on small keys.
    QPen pen(c, std::max<qreal>(1.6, h * 0.12), Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // cx lies just past the horn's mouth (0.6 h); the waves and the cross are both placed from
    // this point.
    qreal cx = x + h * 0.72;
    if (muted) {
        qreal m = h * 0.22;
        QPointF o(cx + h * 0.3, y + h / 2);
        p.drawLine(o + QPointF(-m, -m), o + QPointF(m, m));
        p.drawLine(o + QPointF(-m, m), o + QPointF(m, -m));
    } else {
        // Qt arc angles are in sixteenths of a degree: starting at −50° and sweeping 100°, each
        // arc is centred on the 3 o'clock direction, facing away from the horn.
        p.drawArc(QRectF(cx - h * 0.22, y + h * 0.28, h * 0.44, h * 0.44), -50 * 16, 100 * 16);
        p.drawArc(QRectF(cx - h * 0.42, y + h * 0.08, h * 0.84, h * 0.84), -50 * 16, 100 * 16);
    }
}

void Minus(QPainter& p, const QRectF& r, const QColor& c) {
    qreal s = unit(r) * 0.4;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The bar is always 3 px thick; only its length (40 % of the shorter side) scales.
    p.drawRoundedRect(centred(r, s, 3), 1, 1);
}

void Plus(QPainter& p, const QRectF& r, const QColor& c) {
    qreal s = unit(r) * 0.4;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(centred(r, s, 3), 1, 1);
    p.drawRoundedRect(centred(r, 3, s), 1, 1);
}

void Minimise(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Header symbols use fixed pixel sizes because the header keys have a single size; this one
    // draws a 2 px bar along the bottom of a 10 × 10 box.
    QRectF b = centred(r, 10, 10);
    p.drawRect(QRectF(b.left(), b.bottom() - 2, b.width(), 2));
}

void Close(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
    QRectF b = centred(r, 8, 8);
    p.drawLine(b.topLeft(), b.bottomRight());
    p.drawLine(b.bottomLeft(), b.topRight());
}

// Draws one outlined, rounded page filled with the given paper colour; the caller decides what
// overlaps it.
static void sheet(QPainter& p, const QRectF& b, const QColor& c, const QColor& paper) {
    p.setPen(QPen(c, 1.4));
    p.setBrush(paper);
    p.drawRoundedRect(b, 1.5, 1.5);
}

void Copy(QPainter& p, const QRectF& r, const QColor& c) {
    QRectF b = centred(r, 16, 17);
    QColor paper(255, 255, 255, 210);
    sheet(p, QRectF(b.left(), b.top(), 10, 12), c, paper);
    // The second sheet is drawn last and so covers the first where they overlap; the lines that
    // follow lie on it.
    sheet(p, QRectF(b.left() + 5, b.top() + 5, 10, 12), c, paper);
    p.setPen(QPen(c, 1));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(b.left() + 7.5, b.top() + 9 + 2.5 * i),
                   QPointF(b.left() + 12.5, b.top() + 9 + 2.5 * i));
}

void Paste(QPainter& p, const QRectF& r, const QColor& c) {
    QRectF b = centred(r, 14, 18);
    p.setPen(QPen(c, 1.4));
    p.setBrush(QColor(255, 255, 255, 120));
    // The board starts 2 px down so that the clip drawn next sticks out above it.
    p.drawRoundedRect(QRectF(b.left(), b.top() + 2, 14, 16), 2, 2);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(b.left() + 4, b.top(), 6, 4), 1, 1);
    p.setBrush(QColor(255, 255, 255, 230));
    // The opaque paper sheet is drawn over the board's lower part, leaving a border of board
    // visible around it.
    p.drawRect(QRectF(b.left() + 3, b.top() + 7, 8, 9));
}

void Trash(QPainter& p, const QRectF& r, const QColor& c) {
    QRectF b = centred(r, 14, 17);
    p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(b.left(), b.top() + 3), QPointF(b.right(), b.top() + 3));
    p.drawLine(QPointF(b.left() + 5, b.top() + 0.8), QPointF(b.right() - 5, b.top() + 0.8));
    QPainterPath can;
    can.moveTo(b.left() + 1.5, b.top() + 5);
    can.lineTo(b.right() - 1.5, b.top() + 5);
    // The can narrows by 1 px on each side towards the bottom, which gives it a tapered shape.
    can.lineTo(b.right() - 2.5, b.bottom());
    can.lineTo(b.left() + 2.5, b.bottom());
    can.closeSubpath();
    p.setBrush(QColor(255, 255, 255, 120));
    p.drawPath(can);
    p.setPen(QPen(c, 1.1));
    for (int i = 0; i < 3; ++i) {
        // Three ribs 2.5 px apart, running from the top of the can to 2.5 px above its floor.
        qreal x = b.left() + 4.5 + 2.5 * i;
        p.drawLine(QPointF(x, b.top() + 8), QPointF(x, b.bottom() - 2.5));
    }
}

void Undo(QPainter& p, const QRectF& r, const QColor& c) {
    QRectF b = centred(r, 16, 14);
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.moveTo(b.left() + 3, b.top() + 5);
    arc.lineTo(b.left() + 9, b.top() + 5);
    // Both control points lie 1 px right of the box, so the curve swings out past the right edge
    // and comes back to the bottom line.
    arc.cubicTo(b.right() + 1, b.top() + 5, b.right() + 1, b.bottom(), b.left() + 9, b.bottom());
    arc.lineTo(b.left() + 5, b.bottom());
    p.drawPath(arc);
    QPainterPath head;
    // The arrowhead points left at the height of the path's start, so the curve reads as turning
    // back.
    head.moveTo(b.left(), b.top() + 5);
    head.lineTo(b.left() + 6, b.top());
    head.lineTo(b.left() + 6, b.top() + 10);
    head.closeSubpath();
    fillPath(p, head, c);
}

void Import(QPainter& p, const QRectF& r, const QColor& c) {
    QRectF b = centred(r, 16, 17);
    p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tray;
    // The tray is open at the top: three sides of a rectangle in the lower half of the box.
    tray.moveTo(b.left(), b.top() + 9);
    tray.lineTo(b.left(), b.bottom());
    tray.lineTo(b.right(), b.bottom());
    tray.lineTo(b.right(), b.top() + 9);
    p.drawPath(tray);
    p.drawLine(QPointF(b.center().x(), b.top()), QPointF(b.center().x(), b.top() + 10));
    QPainterPath head;
    head.moveTo(b.center().x() - 4.5, b.top() + 7);
    head.lineTo(b.center().x() + 4.5, b.top() + 7);
    // The arrowhead starts at the shaft's lower part (7 px) and points down into the tray.
    head.lineTo(b.center().x(), b.top() + 12.5);
    head.closeSubpath();
    fillPath(p, head, c);
}

Symbol Label(const QString& text) {
    // text is captured by value, so the Symbol stays usable after the caller's QString is gone.
    return [text](QPainter& p, const QRectF& r, const QColor& c) {
        QFont font("DejaVu Sans");
        font.setPixelSize(12);
        font.setBold(true);
        font.setHintingPreference(QFont::PreferFullHinting);
        p.setFont(font);
        p.setPen(c);
        // The text is centred both ways in the box; the 12 px bold font is meant to fit the 82 ×
        // 23 dialog key faces.
        p.drawText(r.adjusted(0, 0, 0, 0), Qt::AlignCenter, text);
    };
}

}  // namespace sym

const PixelFont& BoldDigits8x9() {
    // A function-local static is built on the first call and then shared; every row string must be
    // exactly width characters long and each glyph exactly height rows.
    static const PixelFont font{8,
                                9,
                                {
                                    {" ###### ", "##    ##", "##    ##", "##    ##", "##    ##",
                                     "##    ##", "##    ##", "##    ##", " ###### "},
                                    {"   ##   ", " ####   ", "   ##   ", "   ##   ", "   ##   ",
                                     "   ##   ", "   ##   ", "   ##   ", " ###### "},
                                    {" ###### ", "##    ##", "      ##", "     ## ", "   ###  ",
                                     "  ##    ", " ##     ", "##      ", "########"},
                                    {" ###### ", "##    ##", "      ##", "      ##", "  ##### ",
                                     "      ##", "      ##", "##    ##", " ###### "},
                                    {"    ### ", "   #### ", "  ## ## ", " ##  ## ", "##   ## ",
                                     "########", "     ## ", "     ## ", "     ## "},
                                    {"########", "##      ", "##      ", "####### ", "      ##",
                                     "      ##", "      ##", "##    ##", " ###### "},
                                    {"  ##### ", " ##     ", "##      ", "####### ", "##    ##",
                                     "##    ##", "##    ##", "##    ##", " ###### "},
                                    {"########", "      ##", "     ## ", "    ##  ", "   ##   ",
                                     "   ##   ", "  ##    ", "  ##    ", "  ##    "},
                                    {" ###### ", "##    ##", "##    ##", "##    ##", " ###### ",
                                     "##    ##", "##    ##", "##    ##", " ###### "},
                                    {" ###### ", "##    ##", "##    ##", "##    ##", " #######",
                                     "      ##", "      ##", "     ## ", " #####  "},
                                    {"        ", "        ", "        ", "        ", " ###### ",
                                     " ###### ", "        ", "        ", "        "},
                                }};
    return font;
}

const PixelFont& SmallDigits4x7() {
    // Same layout as the bold set, with four-character rows and seven rows per glyph.
    static const PixelFont font{4,
                                7,
                                {
                                    {" ## ", "#  #", "#  #", "#  #", "#  #", "#  #", " ## "},
                                    {"  # ", " ## ", "  # ", "  # ", "  # ", "  # ", " ###"},
                                    {" ## ", "#  #", "   #", "  # ", " #  ", "#   ", "####"},
                                    {"### ", "   #", "   #", " ## ", "   #", "   #", "### "},
                                    {"  # ", " ## ", "# # ", "# # ", "####", "  # ", "  # "},
                                    {"####", "#   ", "### ", "   #", "   #", "#  #", " ## "},
                                    {" ## ", "#   ", "#   ", "### ", "#  #", "#  #", " ## "},
                                    {"####", "   #", "  # ", "  # ", " #  ", " #  ", " #  "},
                                    {" ## ", "#  #", "#  #", " ## ", "#  #", "#  #", " ## "},
                                    {" ## ", "#  #", "#  #", " ###", "   #", "   #", " ## "},
                                    {"    ", "    ", "    ", "####", "    ", "    ", "    "},
                                }};
    return font;
}

void DrawPixelGlyph(QImage& image, const PixelFont& font, int glyph, int x, int y,
                    const QColor& c) {
    // at() throws std::out_of_range for a glyph index past the table, while the row and column
    // lookups below trust that the font's sizes match its strings.
    const auto& rows = font.glyphs.at(static_cast<size_t>(glyph));
    for (int row = 0; row < font.height; ++row) {
        for (int col = 0; col < font.width; ++col) {
            // Only '#' cells are set and spaces leave the image as it was, so the digit is stamped
            // over whatever background is already there.
            if (rows[static_cast<size_t>(row)][col] == '#')
                image.setPixelColor(x + col, y + row, c);
        }
    }
}

}  // namespace pd::art
