/*
 * Draws a track overview into an RGBA buffer: background, the spans skipped as silence, the peak
 * envelope as one vertical bar per column with the heard part in its own colour, a bar along the
 * bottom for the heard part, then the resume and position markers. Later layers cover earlier
 * ones. OverviewXOf and OverviewTimeAt map between columns and milliseconds on width - 1, so
 * column 0 is time 0 and the last column is the full duration.
 */
#include "audio/OverviewPicture.h"

#include <algorithm>
#include <cstring>

namespace pd {
namespace {

// The rectangle is half-open and clipped to the image; pixels are stored R, G, B, then alpha 255.
void fillRect(RgbaImage& image, int x0, int y0, int x1, int y1, uint32_t rgb) {
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(image.width, x1);
    y1 = std::min(image.height, y1);
    if (x0 >= x1 || y0 >= y1) return;
    const uint8_t px[4] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255};
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = image.pixels.data() + (size_t(y) * image.width + x0) * 4;
        for (int x = x0; x < x1; ++x, row += 4) std::memcpy(row, px, 4);
    }
}

}  // namespace

void RgbaImage::resize(int w, int h) {
    width = std::max(0, w);
    height = std::max(0, h);
    pixels.assign(size_t(width) * height * 4, 0);
}

uint32_t RgbaImage::rgbAt(int x, int y) const {
    // Outside the image: 0.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = pixels.data() + (size_t(y) * width + x) * 4;
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

uint32_t OverviewTimeAt(int x, int width, uint32_t durationMs) {
    if (width <= 1) return 0;
    x = std::clamp(x, 0, width - 1);
    // Width 101 and duration 10000: column 50 gives 5000 ms.
    return static_cast<uint32_t>(uint64_t(durationMs) * uint64_t(x) / uint64_t(width - 1));
}

int OverviewXOf(uint32_t ms, int width, uint32_t durationMs) {
    if (width <= 1 || durationMs == 0) return 0;
    ms = std::min(ms, durationMs);
    // Times past the duration land on the last column: 5000 of 10000 ms at width 101 gives column
    // 50.
    return static_cast<int>(uint64_t(ms) * uint64_t(width - 1) / durationMs);
}

void RenderOverview(const PeakEnvelope& env, const OverviewMarks& marks,
                    const OverviewColours& colours, int scale, RgbaImage& image) {
    const int w = image.width, h = image.height;
    if (w <= 0 || h <= 0) return;
    scale = std::max(1, scale);
    fillRect(image, 0, 0, w, h, colours.background);
    // The marks' duration wins; without it, the time the envelope covers.
    const uint32_t duration = marks.durationMs ? marks.durationMs : env.coveredMs();
    if (duration == 0) return;
    auto xOf = [&](uint32_t ms) { return OverviewXOf(ms, w, duration); };

    const int barHeight = 2 * scale;  // the heard bar along the bottom
    const int waveTop = 2 * scale, waveBottom = h - barHeight - scale;
    for (const SkippedSpan& s : env.skipped)
        fillRect(image, xOf(s.startMs), 0, xOf(s.endMs) + 1, h, colours.skipped);

    const int heardX = marks.heardAll ? w : xOf(marks.heardMs);
    if (!env.peaks.empty() && env.binMs() > 0 && waveBottom > waveTop) {
        int loudest = 32;  // silence is not blown up into a wave
        for (uint8_t p : env.peaks) loudest = std::max<int>(loudest, p);
        const int centre = (waveTop + waveBottom) / 2;
        const int half = std::max(1, (waveBottom - waveTop) / 2);
        const double binsPerMs = 1.0 / env.binMs();
        const size_t bins = env.peaks.size();
        for (int x = 0; x < w; ++x) {
            // Column x covers the time from duration * x / w up to duration * (x + 1) / w.
            const double t0 = double(duration) * x / w, t1 = double(duration) * (x + 1) / w;
            size_t b0 = static_cast<size_t>(t0 * binsPerMs);
            // At least one bin, so a column narrower than a bin still takes a peak.
            size_t b1 = std::max(b0 + 1, static_cast<size_t>(t1 * binsPerMs));
            if (b0 >= bins) break;  // not computed yet
            b1 = std::min(b1, bins);
            int peak = 0;
            for (size_t b = b0; b < b1; ++b) peak = std::max<int>(peak, env.peaks[b]);
            if (peak == 0) continue;  // digital silence: nothing to draw
            // Scaled against the loudest peak, at least 32: a quiet track peaking at 10 fills
            // 10/32 of the half-height. With scale above 1 any non-zero peak shows at least 1
            // pixel each side.
            const int extent = std::max(scale > 1 ? 1 : 0, peak * half / loudest);
            fillRect(image, x, centre - extent, x + 1, centre + extent + 1,
                     x < heardX ? colours.heardWave : colours.wave);
        }
    }
    if (heardX > 0) fillRect(image, 0, h - barHeight, heardX, h, colours.heardBar);
    if (marks.resumeMs >= 0) {
        const int x = xOf(static_cast<uint32_t>(marks.resumeMs));
        fillRect(image, x, 0, x + scale, h, colours.resume);
        // A cap across the top, 5 * scale wide, centred on the resume line.
        fillRect(image, x - 2 * scale, 0, x + 3 * scale, scale * 2, colours.resume);
    }
    if (marks.positionMs >= 0) {
        int x = xOf(static_cast<uint32_t>(marks.positionMs));
        // Kept back from the right edge so the whole 2 * scale marker stays visible.
        x = std::min(x, w - 2 * scale);
        fillRect(image, x, 0, x + 2 * scale, h, colours.position);
    }
}

}  // namespace pd
