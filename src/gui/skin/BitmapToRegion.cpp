#include "gui/skin/BitmapToRegion.h"

namespace pd {

QRegion BitmapToRegion(const QImage& bitmap, long keyColor) {
    if (bitmap.isNull()) return {};
    QImage image = bitmap.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    QRgb key;
    if (keyColor == -1) {
        key = image.pixel(0, h - 1) & 0xFFFFFF;
    } else {
        key = qRgb(static_cast<int>(keyColor & 0xFF), static_cast<int>((keyColor >> 8) & 0xFF),
                   static_cast<int>((keyColor >> 16) & 0xFF)) &
              0xFFFFFF;
    }
    // One rectangle per run of non-key pixels in each row; the rows are added from the top
    // so that each rectangle extends the region downward (QRegion's fast path).
    QRegion region;
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < w) {
            while (x < w && (row[x] & 0xFFFFFF) == key) ++x;
            int start = x;
            while (x < w && (row[x] & 0xFFFFFF) != key) ++x;
            if (x > start) region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

}  // namespace pd
