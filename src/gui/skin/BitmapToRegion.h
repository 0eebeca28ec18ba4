#pragma once
#include <QImage>
#include <QRegion>

namespace pd {

// The region of a bitmap's pixels that differ from a key colour: per image row, one
// rectangle for each run of non-key pixels (x from the run's first pixel to one past its
// last, one row high). keyColor is 0x00BBGGRR (red in the low byte); -1 takes the colour of
// the bottom row's first pixel. Alpha is ignored. A null image gives an empty region.
// Contract: any thread (pure function of the image).
QRegion BitmapToRegion(const QImage& bitmap, long keyColor);

}  // namespace pd
