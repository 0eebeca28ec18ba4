// pdres-shots <build folder> <output folder>: renders the skin for review: every message box
// type through the real SkinMessageBox, sheets of every button set in all its states, the
// three panel styles with sample readings, and previews of the main and edit windows built
// from the module's bitmaps and templates. Run under a virtual X server by
// scripts/screenshots-skin.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <cstdio>

#include "base/ErrorReport.h"
#include "base/MessagePort.h"
#include "base/Ports.h"
#include "gui/skin/DialogTemplate.h"
#include "gui/skin/SkinButton.h"
#include "gui/skin/SkinLayout.h"
#include "gui/skin/SkinMessageBox.h"
#include "gui/skin/SkinResources.h"
#include "platform/ResourceModule.h"

namespace {

using namespace pd;

// Output folder, set by main before any shot; save writes each file into it as <name>.png.
QString gOut;
int gFailures = 0;

void save(const QImage& image, const QString& name) {
    QString path = gOut + "/" + name + ".png";
    // A failed write is reported and counted instead of stopping the run; a successful one prints
    // its path on standard output.
    if (!image.save(path)) {
        std::fprintf(stderr, "pdres-shots: cannot write %s\n", qPrintable(path));
        ++gFailures;
    } else {
        std::printf("%s\n", qPrintable(path));
    }
}

QFont uiFont(int px, bool bold) {
    QFont f("DejaVu Sans");
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// ---- Message boxes ------------------------------------------------------------------------

void shootMessageBoxes() {
    // Each shot pairs an output file name with a message taken from the module's strings and the
    // button, icon and default-button flags of a box.
    struct Shot {
        const char* file;
        QString text;
        unsigned flags;
    } shots[] = {
        {"messagebox-ok", SkinString(10044), box::Ok | box::IconError},
        {"messagebox-okcancel", SkinString(10220), box::OkCancel | box::IconInformation},
        {"messagebox-abortretryignore", SkinString(10416), box::AbortRetryIgnore | box::IconError},
        {"messagebox-yesnocancel", SkinString(10340), box::YesNoCancel | box::IconQuestion},
        {"messagebox-yesno",
         QString::fromStdString(FormatWithName(10018, "Call from the dentist about Tuesday")),
         box::YesNo | box::IconQuestion | box::DefaultButton2},
        {"messagebox-retrycancel", SkinString(10248).replace("%1", "E:"),
         box::RetryCancel | box::IconWarning},
        {"messagebox-multiline", SkinString(10335), box::YesNo | box::IconWarning},
    };
    // Each box is shown and activated, the run waits until it is the active window and processes
    // pending events so it paints in its focused state, and then the widget itself is grabbed; the
    // box is destroyed at the end of each pass.
    for (const Shot& s : shots) {
        SkinMessageBox mb(s.text, s.flags);
        mb.show();
        mb.activateWindow();
        QTest::qWaitForWindowActive(&mb);
        QApplication::processEvents();
        save(mb.grab().toImage(), s.file);
    }
}

// ---- Button sheets --------------------------------------------------------------------------

struct Row {
    QString label;
    QList<QPair<QString, QPixmap>> images;
};

// Two passes: the first sizes the image, the second draws. Each slot is at least 40 wide plus a 12
// gap, and each row is its tallest picture plus 26 for captions; a row of four 50-pixel images
// measures 16 + 120 + 4 x 62 = 384, so the sheet is 400 wide.
QImage sheet(const QString& title, const QList<Row>& rows) {
    const int margin = 16, labelW = 120, gap = 12;
    int width = 0, height = margin + 30;
    for (const Row& r : rows) {
        int w = margin + labelW, h = 0;
        for (const auto& [name, pm] : r.images) {
            w += std::max(pm.width(), 40) + gap;
            h = std::max(h, pm.height());
        }
        width = std::max(width, w + margin);
        height += h + 26;
    }
    QImage image(width, height + margin, QImage::Format_RGB32);
    image.fill(QColor(168, 179, 230));
    QPainter p(&image);
    p.fillRect(0, 0, width, 34, QColor(103, 122, 211));
    p.setFont(uiFont(14, true));
    p.setPen(Qt::white);
    p.drawText(QRect(margin, 0, width, 34), Qt::AlignVCenter, title);
    int y = margin + 30;
    for (const Row& r : rows) {
        int h = 0;
        for (const auto& [name, pm] : r.images) h = std::max(h, pm.height());
        p.setFont(uiFont(11, true));
        p.setPen(QColor(39, 59, 82));
        p.drawText(QRect(margin, y, labelW, h), Qt::AlignVCenter | Qt::AlignLeft, r.label);
        int x = margin + labelW;
        for (const auto& [name, pm] : r.images) {
            // Smaller pictures are centred vertically in the row's height.
            p.drawPixmap(x, y + (h - pm.height()) / 2, pm);
            p.setFont(uiFont(9, false));
            p.setPen(QColor(60, 74, 140));
            // Each caption is centred under its slot and may reach 6 pixels past it on either
            // side.
            p.drawText(QRect(x - 6, y + h + 2, std::max(pm.width(), 40) + 12, 14), Qt::AlignHCenter,
                       name);
            x += std::max(pm.width(), 40) + gap;
        }
        y += h + 26;
    }
    return image;
}

// One image per state letter: name PLAY with letter N gives IDB_S_PLAY_N, captioned N.
Row namedRow(const QString& label, const QString& name, const QString& states) {
    Row row{label, {}};
    for (QChar c : states) {
        QString n = QString("IDB_S_%1_%2").arg(name, c);
        row.images.append({QString(c), SkinBitmap(n)});
    }
    return row;
}

Row numberedRow(const QString& label, int b) {
    // b focused, b + 1 disabled, b + 2 normal, b + 3 pressed: shown in the order N P F G.
    return {label,
            {{QString::number(b + 2), SkinBitmap(b + 2)},
             {QString::number(b + 3), SkinBitmap(b + 3)},
             {QString::number(b), SkinBitmap(b)},
             {QString::number(b + 1), SkinBitmap(b + 1)}}};
}

void shootButtonSets() {
    // Play and pause have an extra R state, and mute an extra S state, beyond the four common
    // ones.
    QList<Row> main = {
        namedRow("Play", "PLAY", "NPFGR"),          namedRow("Pause", "PAUSE", "NPFGR"),
        namedRow("Stop", "STOP", "NPFG"),           namedRow("Previous", "PREV", "NPFG"),
        namedRow("Next", "NEXT", "NPFG"),           namedRow("Rewind", "REW", "NPFG"),
        namedRow("Fast-forward", "FF", "NPFG"),     namedRow("Mute", "MUTE", "NPFGS"),
        namedRow("Volume down", "VOLDOWN", "NPFG"), namedRow("Volume up", "VOLUP", "NPFG"),
    };
    save(sheet("Main window keys: normal, pressed, focused/hover, disabled, active", main),
         "buttons-main");

    // The caption keys sit on the header strip: show them there.
    QImage header(260, 90, QImage::Format_RGB32);
    header.fill(QColor(168, 179, 230));
    {
        QPainter p(&header);
        p.fillRect(0, 0, 260, 90, QColor(103, 122, 211));
        p.setFont(uiFont(12, true));
        p.setPen(Qt::white);
        p.drawText(12, 20, "Header keys: N  P  F  G");
        int x = 12;
        for (QChar c : QString("NPFG")) {
            p.drawPixmap(x, 34, SkinBitmap(QString("IDB_S_MIN_%1").arg(c)));
            p.drawPixmap(x + 28, 34, SkinBitmap(QString("IDB_S_CLOSE_%1").arg(c)));
            x += 62;
        }
    }
    save(header, "buttons-header");

    QList<Row> dialogs = {numberedRow("OK", 1136),     numberedRow("Cancel", 2017),
                          numberedRow("Abort", 2074),  numberedRow("Retry", 2195),
                          numberedRow("Ignore", 2155), numberedRow("Yes", 2507),
                          numberedRow("No", 2167),     numberedRow("Browse", 2183)};
    save(sheet("Dialog keys: normal, pressed, focused/hover, disabled", dialogs), "buttons-dialog");

    // The edit keys use the labelled id plus 1 as the base b, so Copy (1090) shows 1093 normal,
    // 1094 pressed, 1091 focused and 1092 disabled.
    QList<Row> edit = {numberedRow("Copy (1090)", 1091),   numberedRow("Paste (1130)", 1131),
                       numberedRow("Delete (1110)", 1111), numberedRow("Undo (1115)", 1116),
                       numberedRow("Close (2021)", 2022),  numberedRow("Import (2580)", 2571)};
    QList<Row> misc = {
        {"Message icons",
         {{"2151", SkinBitmap(2151)},
          {"2152", SkinBitmap(2152)},
          {"2153", SkinBitmap(2153)},
          {"2154", SkinBitmap(2154)}}},
        {"Slider",
         {{"4006", SkinBitmap(4006)},
          {"4004", SkinBitmap(4004)},
          {"2413", SkinBitmap(2413)},
          {"2414", SkinBitmap(2414)},
          {"2411", SkinBitmap(2411)},
          {"2412", SkinBitmap(2412)},
          {"3049", SkinBitmap(3049)}}},
        {"List icons", {{"29", SkinIcon(29)}, {"12", SkinIcon(12)}}},
    };
    save(sheet("Edit window keys: normal, pressed, focused/hover, disabled", edit + misc),
         "buttons-edit");
}

// ---- Panels ---------------------------------------------------------------------------------

struct Reading {
    // Sample reading; level and volume count units out of 11, the number of units in each style 3
    // column.
    int track = 3, count = 12;
    QString current = "00:01:27", total = "00:04:05";
    QString title = "Call from the dentist about Tuesday";
    int level = 7, volume = 6;  // of 11
    QString picture = "IDB_S_C_PLAY_08";
};

// Draws a panel the way the panel window draws it, from the module's bitmaps.
QImage drawPanel(int style, const Reading& r) {
    QPixmap back = SkinPanelBitmap("IDB_S_PANEL", style);
    QImage image(back.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.drawPixmap(0, 0, back);
    // title picks the TITLE_ digit set, which only style 3 has; '-' maps to HYPHEN and any other
    // character to NO_<c>.
    auto digit = [&](QChar c, bool title) {
        QString stem = title ? "IDB_S_TITLE_" : "IDB_S_";
        return SkinPanelBitmap(c == '-' ? stem + "HYPHEN" : stem + "NO_" + c, style);
    };
    struct Times {
        QPoint current, total;
        int w, colon;
    } const times[] = {
        {{206, 4}, {297, 4}, 9, 8}, {{3, 49}, {3, 73}, 5, 4}, {{16, 102}, {16, 124}, 12, 3}};
    // style must be 1 to 3; each entry gives the two time origins, the digit pitch and the colon
    // gap, the same figures the art uses to place its colon dots.
    const Times& t = times[style - 1];
    // Digits advance by the pitch and a colon only skips its gap: in style 3, "00:01:27" at x 16
    // puts digits at 16, 28, 43, 55, 70 and 82.
    auto drawTime = [&](const QString& s, QPoint at) {
        int x = at.x();
        for (QChar c : s) {
            if (c == ':') {
                x += t.colon;
                continue;
            }
            p.drawPixmap(x, at.y(), digit(c, false));
            x += t.w;
        }
    };
    drawTime(r.current, t.current);
    drawTime(r.total, t.total);
    // Font family from string 10166 and pixel size from string 10467, with 10 used when that
    // string is not a positive number.
    QFont font(SkinString(10166));
    font.setPixelSize(SkinString(10467).toInt() > 0 ? SkinString(10467).toInt() : 10);
    font.setFixedPitch(true);
    p.setFont(font);
    // Zero-padded to three digits, so track 3 becomes "003", which styles 2 and 3 index character
    // by character.
    QString number = QString("%1").arg(r.track, 3, 10, QChar('0'));
    if (style == 1) {
        p.setPen(QColor(255, 223, 64));
        p.drawText(QPoint(8, 6 + QFontMetrics(font).ascent()),
                   QString("%1/%2:").arg(number).arg(r.count, 3, 10, QChar('0')));
        p.drawText(QPoint(49, 6 + QFontMetrics(font).ascent()), r.title.left(24));
        // 45 segments at a 4-pixel pitch from x 8, four per level step, so level 7 lights the
        // first 28.
        for (int i = 0; i < 45; ++i)
            p.drawPixmap(8 + 4 * i, 20,
                         SkinPanelBitmap(i < r.level * 4 ? "IDB_S_LEVEL_P" : "IDB_S_LEVEL_N", 1));
    } else if (style == 2) {
        for (int i = 0; i < 3; ++i) p.drawPixmap(3 + 5 * i, 25, digit(number[i], false));
        // 19 level units at a 2-pixel pitch, two per level step, so level 7 lights 14.
        for (int i = 0; i < 19; ++i)
            p.drawPixmap(4 + 2 * i, 9,
                         SkinPanelBitmap(i < r.level * 2 ? "IDB_S_LEVEL_P" : "IDB_S_LEVEL_N", 2));
        // Scales a volume out of 11 to 37 units, counting a part unit as lit: volume 6 gives (222
        // + 10) / 11 = 21.
        int lit = (r.volume * 37 + 10) / 11;
        for (int i = 0; i < 37; ++i)
            p.drawPixmap(4 + i, 90,
                         SkinPanelBitmap(i < lit ? "IDB_S_VOLUME_P" : "IDB_S_VOLUME_N", 2));
    } else {
        p.setPen(QColor(39, 59, 82));
        p.drawText(QPoint(15, 20 + QFontMetrics(font).ascent()), r.title.left(16));
        for (int i = 0; i < 3; ++i) p.drawPixmap(53 + 12 * i, 7, digit(number[i], true));
        // Both columns stack upward from y 76 at a 4-pixel pitch, so unit 10 lands at y 36; unit i
        // is lit while i is below the reading.
        for (int i = 0; i < 11; ++i) {
            p.drawPixmap(83, 76 - 4 * i,
                         SkinBitmap(i < r.level ? "IDB_S_LEVEL_P" : "IDB_S_LEVEL_N"));
            p.drawPixmap(12, 76 - 4 * i,
                         SkinBitmap(i < r.volume ? "IDB_S_VOLUME_P" : "IDB_S_VOLUME_N"));
        }
        // The 50 x 50 picture covers x 27 to 76 and y 38 to 87, above the divider the art draws at
        // y 95.
        p.drawPixmap(27, 38, SkinBitmap(r.picture));
    }
    return image;
}

void shootPanels() {
    Reading r;
    QImage s1 = drawPanel(1, r), s2 = drawPanel(2, r), s3 = drawPanel(3, r);
    const int margin = 16;
    // Style 1 at 1:1, then at 2:1, then styles 2 and 3 side by side with their 2:1 copies; the
    // width fits doubled style 1, 2 x 376 + 32 = 784, and the third row's 602 pixels fit inside
    // it.
    const int row2 = 50 + s1.height() + margin, row3 = row2 + 2 * s1.height() + margin;
    const int width = margin * 2 + 2 * s1.width();
    QImage image(width, row3 + 2 * s3.height() + margin, QImage::Format_RGB32);
    image.fill(QColor(168, 179, 230));
    QPainter p(&image);
    p.fillRect(0, 0, image.width(), 34, QColor(103, 122, 211));
    p.setFont(uiFont(14, true));
    p.setPen(Qt::white);
    p.drawText(QRect(margin, 0, image.width(), 34), Qt::AlignVCenter,
               "Panel styles 1, 2 and 3, each at 1:1 and 2:1");
    p.drawImage(margin, 50, s1);
    p.drawImage(QRect(margin, row2, s1.width() * 2, s1.height() * 2), s1);
    int x = margin;
    p.drawImage(x, row3, s2);
    x += s2.width() + margin;
    p.drawImage(QRect(x, row3, s2.width() * 2, s2.height() * 2), s2);
    x += s2.width() * 2 + margin * 2;
    p.drawImage(x, row3, s3);
    x += s3.width() + margin;
    p.drawImage(QRect(x, row3, s3.width() * 2, s3.height() * 2), s3);
    p.end();
    save(image, "panels");

    // Transport pictures.
    QList<Row> pictures;
    Row play{"Play 01-20", {}};
    for (int k = 1; k <= 20; k += 1)
        play.images.append(
            {QString::number(k), SkinBitmap(QString("IDB_S_C_PLAY_%1").arg(k, 2, 10, QChar('0')))});
    Row ff{"Fast-forward", {}}, rew{"Rewind", {}};
    for (int k = 1; k <= 10; ++k) {
        ff.images.append(
            {QString::number(k), SkinBitmap(QString("IDB_S_C_FF_%1").arg(k, 2, 10, QChar('0')))});
        rew.images.append(
            {QString::number(k), SkinBitmap(QString("IDB_S_C_REW_%1").arg(k, 2, 10, QChar('0')))});
    }
    Row still{"Stop, pause, next, previous",
              {{"STOP", SkinBitmap("IDB_S_C_STOP")},
               {"PAUSE", SkinBitmap("IDB_S_C_PAUSE")},
               {"NEXT", SkinBitmap("IDB_S_C_NEXT")},
               {"PREV", SkinBitmap("IDB_S_C_PREV")}}};
    // Copies of the play row, split into two rows of ten to keep the sheet narrower.
    Row first10 = play, last10 = play;
    first10.images = play.images.mid(0, 10);
    last10.images = play.images.mid(10);
    first10.label = "Play 01-10";
    last10.label = "Play 11-20";
    save(sheet("Transport pictures (panel style 3)", {first10, last10, ff, rew, still}),
         "transport-pictures");
}

// ---- Window previews ------------------------------------------------------------------------

void shootMainWindow() {
    QImage image = SkinBitmap("IDB_S_BACK").toImage().convertToFormat(QImage::Format_RGB32);
    QPainter p(&image);
    DialogTemplate main = LoadDialogTemplate(4000);
    for (const ControlSpec& c : main.controls) {
        // Only skinbutton controls are drawn; their text is read as a bitmap name followed by x
        // and y, separated by spaces.
        if (c.kind != "skinbutton") continue;
        QStringList parts = c.text.split(' ');
        // Play shows its R state and volume up its F state, the rest N, so one preview shows three
        // states.
        QString state = parts[0] == "PLAY" ? "R" : parts[0] == "VOLUP" ? "F" : "N";
        p.drawPixmap(parts[1].toInt(), parts[2].toInt(),
                     SkinBitmap(QString("IDB_S_%1_%2").arg(parts[0], state)));
    }
    int style = 0, x = 0, y = 0;
    const ControlSpec* layout = main.find(4001);
    // Control 4001's text gives the panel style and position; when it is missing or
    // ParseLayoutText fails, no panel is drawn.
    if (layout && ParseLayoutText(layout->text.toUtf8().constData(), &style, &x, &y))
        p.drawImage(x, y, drawPanel(style, Reading()));
    p.end();
    save(image, "window-main");
}

void shootEditWindow() {
    const int W = 471, H = 249;
    QImage image(W, H, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, W, H, QColor(168, 179, 230));
    // Header band from (5, 5) to (W - 6, 43), inside the five-pixel rim.
    p.fillRect(QRect(QPoint(5, 5), QPoint(W - 5 - 1, 44 - 1)), QColor(103, 122, 211));
    p.setPen(QColor(233, 236, 249));
    p.drawRect(QRect(QPoint(5, 5), QPoint(W - 5 - 1, 44 - 1)));
    // Edge strips are tiled every 128 pixels starting at 5; tiles running off the image are
    // clipped, and the corners drawn next cover the places where edges overlap.
    for (int y = 5; y < H - 5; y += 128) p.drawPixmap(0, y, SkinBitmap(3031));
    for (int x = 5; x < W - 5; x += 128) p.drawPixmap(x, 0, SkinBitmap(3035));
    for (int x = 5; x < W - 5; x += 128) p.drawPixmap(x, H - 5, SkinBitmap(3029));
    for (int y = 5; y < H - 5; y += 128) p.drawPixmap(W - 5, y, SkinBitmap(3033));
    p.drawPixmap(0, 0, SkinBitmap(3032));
    p.drawPixmap(W - 5, 0, SkinBitmap(3034));
    p.drawPixmap(0, H - 5, SkinBitmap(3030));
    // The 12 x 12 grip takes the place of the bottom-right corner and covers the ends of both
    // edges near it.
    p.drawPixmap(W - 12, H - 12, SkinBitmap(609));
    // Bevel tiles start at 8 and the last is clamped to W - 133 = 338, so it ends at 466 = W - 5;
    // the 3-pixel left piece then fills columns 5 to 7.
    for (int x = 8; x < W - 5; x += 128) p.drawPixmap(std::min(x, W - 133), 44, SkinBitmap(3037));
    p.drawPixmap(5, 44, SkinBitmap(3036));
    // The three right pieces stack at y 5 (3 rows), 8 (36 rows) and 44 (7 rows), covering rows 5
    // to 50 beside the header and bevel.
    p.drawPixmap(W - 5, 44, SkinBitmap(3038));
    p.drawPixmap(W - 5, 8, SkinBitmap(3039));
    p.drawPixmap(W - 5, 5, SkinBitmap(3040));
    // The five keys, placed as the edit window places them.
    const std::pair<int, QPoint> keys[] = {{1090, {19, 11}},
                                           {1130, {59, 11}},
                                           {1110, {99, 11}},
                                           {1115, {139, 11}},
                                           {2021, {377, 213}}};
    // With numberedRow's order, id + 3 is the normal image; Paste uses id + 2, its disabled image.
    for (const auto& [id, at] : keys) p.drawPixmap(at, SkinBitmap(id + (id == 1130 ? 2 : 3)));
    // The track list in its place (5, 51, 461 x 130), striped, one row selected, one playing.
    QRect list(5, 51, 461, 130);
    p.fillRect(list, QColor(237, 239, 250));
    // Column headings and widths come from comma-separated strings; a missing width reads as 0.
    QStringList headings = SkinString(10243).split(',');
    QStringList widths = SkinString(10246).split(',');
    p.fillRect(list.x(), list.y(), list.width(), 20, QColor(219, 223, 245));
    p.setPen(QColor(128, 141, 206));
    p.drawLine(list.x(), list.y() + 20, list.right(), list.y() + 20);
    p.setFont(uiFont(11, false));
    const char* rows[][5] = {
        {"001", "Call from the dentist", "00:00:42", "12/03/2004 09:15", "  21 KB"},
        {"002", "Band rehearsal moved", "00:01:27", "12/03/2004 18:02", "  44 KB"},
        {"003", "Mum: birthday plans", "00:04:05", "13/03/2004 11:40", " 123 KB"},
        {"004", "(no title)", "00:00:09", "-", "   5 KB"},
        {"005", "Parcel at the post office", "00:00:31", "14/03/2004 08:05", "  16 KB"},
        {"006", "Weekly report reminder", "00:02:12", "15/03/2004 16:30", "  67 KB"}};
    int y = list.y() + 21;
    for (int r = 0; r < 6; ++r, y += 18) {
        // Row 2 gets the amber fill and row 1 white text; the others alternate two light stripes.
        QColor bg = r == 2       ? QColor(255, 194, 76)
                    : r % 2 == 0 ? QColor(237, 239, 250)
                                 : QColor(219, 223, 245);
        p.fillRect(list.x(), y, list.width(), 18, bg);
        int x = list.x();
        for (int c = 0; c < 5; ++c) {
            int w = widths.value(c).toInt();
            // Headings are drawn during the first row's pass so they share each column's x and
            // width.
            if (r == 0) {
                p.setPen(QColor(39, 59, 82));
                p.drawText(QRect(x + 6, list.y(), w - 12, 20),
                           Qt::AlignVCenter | (c == 4 ? Qt::AlignRight : Qt::AlignLeft),
                           headings.value(c));
            }
            p.setPen(r == 1 ? Qt::white : Qt::black);
            // Sizes are right-aligned and a date of "-" is centred; all else is left-aligned.
            int align = c == 4                             ? Qt::AlignRight
                        : (c == 3 && rows[r][c][0] == '-') ? Qt::AlignHCenter
                                                           : Qt::AlignLeft;
            p.drawText(QRect(x + 6, y, w - 12, 18), Qt::AlignVCenter | align, rows[r][c]);
            x += w;
        }
    }
    p.end();
    save(image, "window-edit");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pdres-shots <build folder> <output folder>\n");
        return 2;
    }
    QApplication app(argc, argv);
    gOut = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(gOut);
    std::string error;
    auto module = pd::ResourceModule::open(
        std::string(argv[1]) + "/" + pd::ResourceModuleFileName("en"), &error);
    if (!module) {
        std::fprintf(stderr, "pdres-shots: %s\n", error.c_str());
        return 1;
    }
    // The module is installed before any shot, since each reads strings, templates or bitmaps
    // through it, and is uninstalled before it is destroyed.
    pd::installResourceModule(module.get());
    shootMessageBoxes();
    shootButtonSets();
    shootPanels();
    shootMainWindow();
    shootEditWindow();
    pd::installResourceModule(nullptr);
    return gFailures ? 1 : 0;
}
