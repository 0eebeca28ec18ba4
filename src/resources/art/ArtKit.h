#pragma once
// Shared pieces of the skin drawing: the palette, the canvas and file writer, the key
// (button face) in all its states and the symbols drawn on keys and pictures.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

namespace pd::art {

// The fixed colours of the program and the tones derived from them.
namespace color {
inline const QColor Face{168, 179, 230};
inline const QColor FaceLight{196, 204, 240};
inline const QColor FaceDark{128, 141, 206};
inline const QColor Header{103, 122, 211};
inline const QColor HeaderDark{72, 90, 178};
inline const QColor Ink{39, 59, 82};  // the panel's text colour
inline const QColor ListEven{237, 239, 250};
inline const QColor ListOdd{219, 223, 245};
inline const QColor Selection{255, 194, 76};
inline const QColor SelectionDark{214, 141, 20};
inline const QColor HeaderFrame{233, 236, 249};
inline const QColor LcdText{255, 223, 64};  // text on the dark panels
inline const QColor LcdDark{28, 36, 68};
inline const QColor Error{206, 62, 70};
}  // namespace color

// Collects the images and writes them below the output folder.
class Output {
public:
    explicit Output(QString root) : root_(std::move(root)) {}
    // rel: "bitmaps/IDB_S_PLAY_N", "bitmaps/panel1/IDB_S_NO_0", "icons/29" (".png" added).
    void save(const QString& rel, const QImage& image);
    int count() const { return count_; }
    bool failed() const { return failed_; }

private:
    QString root_;
    int count_ = 0;
    bool failed_ = false;
};

QImage Canvas(int w, int h, QColor fill = Qt::transparent);

// Key states; their order is the image order N, P, F, G plus R (active) and S (switched on).
enum class Key { Normal, Pressed, Focused, Disabled, Active, Switched };
// The face of a key in rect (the image minus one row for the drop shadow).
void PaintKey(QPainter& p, const QRectF& rect, Key state, qreal radius);
// A key lying on the dark header strip (minimise, close).
void PaintHeaderKey(QPainter& p, const QRectF& rect, Key state);
QColor InkFor(Key state);

// A symbol painted into a box in the given colour.
using Symbol = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// Draws one key image of size w x h with the symbol centred (moved down 1 px when pressed).
QImage KeyImage(int w, int h, Key state, qreal radius, const Symbol& symbol, bool onHeader = false);

// Symbols.
namespace sym {
void Play(QPainter&, const QRectF&, const QColor&);
void Pause(QPainter&, const QRectF&, const QColor&);
void Stop(QPainter&, const QRectF&, const QColor&);
void Next(QPainter&, const QRectF&, const QColor&);
void Prev(QPainter&, const QRectF&, const QColor&);
void FastForward(QPainter&, const QRectF&, const QColor&);
void Rewind(QPainter&, const QRectF&, const QColor&);
void Speaker(QPainter&, const QRectF&, const QColor&, bool muted);
void Minus(QPainter&, const QRectF&, const QColor&);
void Plus(QPainter&, const QRectF&, const QColor&);
void Minimise(QPainter&, const QRectF&, const QColor&);
void Close(QPainter&, const QRectF&, const QColor&);
void Copy(QPainter&, const QRectF&, const QColor&);
void Paste(QPainter&, const QRectF&, const QColor&);
void Trash(QPainter&, const QRectF&, const QColor&);
void Undo(QPainter&, const QRectF&, const QColor&);
void Import(QPainter&, const QRectF&, const QColor&);
Symbol Label(const QString& text);
}  // namespace sym

// Pixel digits: ten glyphs plus the hyphen (index 10) as rows of '#' and ' '.
struct PixelFont {
    int width, height;
    std::vector<std::vector<const char*>> glyphs;  // 11 glyphs of `height` rows
};
const PixelFont& BoldDigits8x9();
const PixelFont& SmallDigits4x7();
void DrawPixelGlyph(QImage& image, const PixelFont& font, int glyph, int x, int y, const QColor& c);

// The parts of the skin, each writing its images.
void RenderButtons(Output& out);
void RenderPanels(Output& out);
void RenderWindows(Output& out);

}  // namespace pd::art
