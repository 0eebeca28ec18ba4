#pragma once
#include <cstdint>
#include <vector>

#include "audio/PeakEnvelope.h"

namespace pd {

// A picture in memory: width x height pixels, 4 bytes each in the order R, G, B, A, rows from
// the top. The layout QImage calls RGBA8888 and PNG calls RGBA.
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;

    void resize(int w, int h);
    // The pixel's colour as 0xRRGGBB (alpha left out).
    uint32_t rgbAt(int x, int y) const;
};

// The colours of the overview, each 0xRRGGBB; the defaults are the edit window's skin: the
// list's face, its header blue, the heard colour of its rows, its stripe and selection.
struct OverviewColours {
    uint32_t background = 0xEDEFFA;  // the list's even rows
    uint32_t skipped = 0xC8CEEC;     // pauses skip-silence shortens
    uint32_t wave = 0x677AD3;        // the header blue
    uint32_t heardWave = 0x287840;   // the heard rows' green
    uint32_t heardBar = 0x287840;
    uint32_t resume = 0xC02828;
    uint32_t position = 0xE08A00;    // a darker selection orange, visible on the wave
    uint32_t frame = 0xA8B3E6;       // the window face
};

// What the overview marks besides the wave. Times in track milliseconds; -1: not shown.
struct OverviewMarks {
    uint32_t durationMs = 0;  // the track's length; 0: the envelope's
    int64_t positionMs = -1;  // where it plays (or where Play starts)
    int64_t resumeMs = -1;    // where the listener stopped last time
    uint32_t heardMs = 0;     // heard from the start up to here
    bool heardAll = false;    // heard to the end
};

// Draws the overview of a track into image (its size is the caller's, in device pixels):
// the background, the pauses skip-silence shortens as lighter bands, the wave as one
// mirrored bar of the envelope's peak per pixel column (heard columns in the heard colour;
// columns not yet computed stay empty), a bar along the bottom for the part heard, the
// resume point as a thin line with a notch at the top, and the play position as a line.
// scale is the device pixels of one logical pixel (1 or 2): lines are scale pixels thick and
// fall on whole pixels, so the picture is crisp at either scale. The wave is scaled to the
// envelope's loudest peak, so quiet recordings still show.
// Threads: any. Cost: one pass over the image and the envelope's bins.
void RenderOverview(const PeakEnvelope& envelope, const OverviewMarks& marks,
                    const OverviewColours& colours, int scale, RgbaImage& image);

// The track time at x (device pixels) of an image width pixels wide, and back. Both clamp.
uint32_t OverviewTimeAt(int x, int width, uint32_t durationMs);
int OverviewXOf(uint32_t ms, int width, uint32_t durationMs);

}  // namespace pd
