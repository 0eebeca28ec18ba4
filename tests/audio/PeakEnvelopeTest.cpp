// The overview's envelope and picture: where the wave is, which pauses skip-silence would
// shorten (the same decision as the gate that shortens them), and a crisp picture.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/OverviewPicture.h"
#include "audio/PeakEnvelope.h"
#include "audio/SilenceGate.h"

namespace pd {
namespace {

constexpr int kRate = 8000;

// Seconds of tone (amplitude) or silence, one after another.
std::vector<int16_t> pieces(const std::vector<std::pair<double, double>>& parts) {
    std::vector<int16_t> out;
    for (auto [seconds, amplitude] : parts)
        for (int i = 0; i < int(seconds * kRate); ++i)
            out.push_back(static_cast<int16_t>(amplitude * std::sin(2 * M_PI * 440.0 * i / kRate)));
    return out;
}

PeakEnvelope build(const std::vector<int16_t>& pcm, uint32_t expectedMs, size_t writeSize = 999) {
    PeakEnvelopeBuilder builder(expectedMs);
    EXPECT_TRUE(builder.begin(kRate));
    for (size_t at = 0; at < pcm.size(); at += writeSize)
        builder.write(pcm.data() + at, std::min(writeSize, pcm.size() - at));
    EXPECT_TRUE(builder.finish());
    return builder.take();
}

TEST(PeakEnvelope, PeaksSitWhereTheToneIs) {
    // 2 s silence, 2 s tone at half scale, 2 s silence.
    PeakEnvelope env = build(pieces({{2, 0}, {2, 16384}, {2, 0}}), 6000);
    ASSERT_TRUE(env.complete);
    EXPECT_EQ(env.samplesPerBin, 80u);  // never finer than 10 ms
    EXPECT_EQ(env.peaks.size(), 600u);
    EXPECT_EQ(env.coveredMs(), 6000u);
    for (size_t b = 0; b < env.peaks.size(); ++b) {
        const double ms = b * env.binMs();
        if (ms < 1990 || ms >= 4000) EXPECT_EQ(env.peaks[b], 0) << ms;
        if (ms >= 2010 && ms < 3990) EXPECT_NEAR(env.peaks[b], 127, 2) << ms;
    }
}

TEST(PeakEnvelope, BinsFollowTheExpectedLengthAndLongerTracksGrow) {
    // An hour expected: about kTargetBins bins.
    PeakEnvelopeBuilder hour(3600 * 1000);
    ASSERT_TRUE(hour.begin(kRate));
    EXPECT_EQ(hour.snapshot().samplesPerBin, (3600u * kRate + 4095) / 4096);
    // A record that says 1 s for 3 s of sound: the bins go on past it.
    PeakEnvelope env = build(pieces({{3, 1000}}), 1000);
    EXPECT_EQ(env.coveredMs(), 3000u);
}

TEST(PeakEnvelope, SkippedSpansAreWhatSkipSilenceDrops) {
    // Speech-like bursts with pauses of 0.3 s (kept whole), 1.5 s and 3 s (shortened) and a
    // long pause at the very end (shortened as if speech followed).
    auto pcm = pieces({{1, 12000}, {0.3, 0}, {1, 12000}, {1.5, 0}, {1, 12000}, {3, 0},
                       {1, 12000}, {2, 0}});
    // A little noise, so the floor is that of a real recording.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(pcm[i] + (i * 7919 % 41) - 20);
    PeakEnvelope env = build(pcm, 10800);
    ASSERT_EQ(env.skipped.size(), 3u);

    SilenceGate gate(kRate);
    std::vector<int16_t> out;
    for (size_t at = 0; at < pcm.size(); at += gate.frameSamples())
        gate.push(pcm.data() + at, std::min(gate.frameSamples(), pcm.size() - at), out);
    gate.release(out);
    uint64_t skippedMs = 0;
    for (const SkippedSpan& s : env.skipped) skippedMs += s.endMs - s.startMs;
    EXPECT_NEAR(double(skippedMs), double(gate.dropped()) * 1000 / kRate, 3 * 20.0);
    // Each span is inside its pause, 125 ms in from both ends.
    EXPECT_NEAR(env.skipped[0].startMs, 2300 + 125, 25);
    EXPECT_NEAR(env.skipped[0].endMs, 3800 - 125, 25);
    EXPECT_NEAR(env.skipped[1].startMs, 4800 + 125, 25);
    EXPECT_NEAR(env.skipped[1].endMs, 7800 - 125, 25);
    EXPECT_NEAR(env.skipped[2].startMs, 8800 + 125, 25);
    EXPECT_NEAR(env.skipped[2].endMs, 10800 - 125, 25);
}

TEST(PeakEnvelope, SnapshotsShowTheEnvelopeAsItGrows) {
    auto pcm = pieces({{4, 8000}});
    PeakEnvelopeBuilder builder(4000);
    ASSERT_TRUE(builder.begin(kRate));
    builder.write(pcm.data(), pcm.size() / 4);
    PeakEnvelope part = builder.snapshot();
    EXPECT_FALSE(part.complete);
    EXPECT_EQ(part.coveredMs(), 1000u);
    builder.write(pcm.data() + pcm.size() / 4, pcm.size() - pcm.size() / 4);
    builder.finish();
    EXPECT_TRUE(builder.snapshot().complete);
    EXPECT_EQ(builder.snapshot().coveredMs(), 4000u);
}

// The envelope of a tone in the middle third of 6 s.
PeakEnvelope middleTone() {
    return build(pieces({{2, 0}, {2, 20000}, {2, 0}}), 6000);
}

int columnsWith(const RgbaImage& image, uint32_t rgb, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
        for (int y = 0; y < image.height; ++y)
            if (image.rgbAt(x, y) == rgb) {
                ++n;
                break;
            }
    return n;
}

TEST(OverviewPicture, TheWaveIsDrawnWhereTheToneIsAndTheMarksWhereTheyBelong) {
    const OverviewColours c;
    RgbaImage image;
    image.resize(300, 40);
    OverviewMarks marks;
    marks.durationMs = 6000;
    RenderOverview(middleTone(), marks, c, 1, image);
    EXPECT_EQ(columnsWith(image, c.wave, 0, 99), 0);
    EXPECT_EQ(columnsWith(image, c.wave, 101, 199), 98);
    EXPECT_EQ(columnsWith(image, c.wave, 201, 300), 0);
    // The wave reaches near the top and bottom where the tone is loudest.
    EXPECT_EQ(image.rgbAt(150, 4), c.wave);
    EXPECT_EQ(image.rgbAt(150, 34), c.wave);

    marks.positionMs = 3000;
    marks.resumeMs = 1500;
    marks.heardMs = 3000;
    RenderOverview(middleTone(), marks, c, 1, image);
    const int pos = OverviewXOf(3000, 300, 6000), resume = OverviewXOf(1500, 300, 6000);
    EXPECT_EQ(image.rgbAt(pos, 20), c.position);
    EXPECT_EQ(image.rgbAt(pos + 1, 20), c.position);
    EXPECT_NE(image.rgbAt(pos + 2, 20), c.position);
    EXPECT_EQ(image.rgbAt(resume, 20), c.resume);
    EXPECT_EQ(image.rgbAt(10, 39), c.heardBar);   // heard: the bar along the bottom
    EXPECT_NE(image.rgbAt(250, 39), c.heardBar);  // not heard yet
    EXPECT_EQ(image.rgbAt(120, 20), c.heardWave);  // heard wave in the heard colour
    EXPECT_EQ(image.rgbAt(180, 20), c.wave);
}

TEST(OverviewPicture, TwiceTheScaleIsTheSamePictureWithWholePixelLines) {
    const OverviewColours c;
    OverviewMarks marks;
    marks.durationMs = 6000;
    marks.positionMs = 3000;
    RgbaImage one, two;
    one.resize(300, 40);
    two.resize(600, 80);
    RenderOverview(middleTone(), marks, c, 1, one);
    RenderOverview(middleTone(), marks, c, 2, two);
    // Only the picture's own colours: no blended edge pixels.
    for (int y = 0; y < two.height; ++y)
        for (int x = 0; x < two.width; ++x) {
            uint32_t p = two.rgbAt(x, y);
            ASSERT_TRUE(p == c.background || p == c.wave || p == c.position || p == c.skipped)
                << x << "," << y;
        }
    // The play position is 4 device pixels wide at 2x, 2 at 1x.
    int wide1 = 0, wide2 = 0;
    for (int x = 0; x < 300; ++x) wide1 += one.rgbAt(x, 20) == c.position;
    for (int x = 0; x < 600; ++x) wide2 += two.rgbAt(x, 40) == c.position;
    EXPECT_EQ(wide1, 2);
    EXPECT_EQ(wide2, 4);
    // The wave covers the same share of the width.
    EXPECT_NEAR(columnsWith(two, c.wave, 0, 600), 2 * columnsWith(one, c.wave, 0, 300), 4);
}

TEST(OverviewPicture, AnEnvelopeStillBeingComputedLeavesTheRestEmpty) {
    PeakEnvelope env = middleTone();
    env.peaks.resize(env.peaks.size() / 2 + 50);  // up to 3.5 s computed
    env.complete = false;
    const OverviewColours c;
    RgbaImage image;
    image.resize(300, 40);
    OverviewMarks marks;
    marks.durationMs = 6000;
    RenderOverview(env, marks, c, 1, image);
    EXPECT_GT(columnsWith(image, c.wave, 101, 174), 70);
    EXPECT_EQ(columnsWith(image, c.wave, 176, 300), 0);
}

TEST(OverviewPicture, TimeAndPlaceMapBothWays) {
    struct Case {
        int x, width;
        uint32_t duration, ms;
    } cases[] = {{0, 461, 40000, 0},     {460, 461, 40000, 40000}, {115, 461, 40000, 10000},
                 {-5, 461, 40000, 0},    {900, 461, 40000, 40000}, {0, 1, 40000, 0},
                 {230, 461, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(OverviewTimeAt(c.x, c.width, c.duration), c.ms) << c.x;
    EXPECT_EQ(OverviewXOf(10000, 461, 40000), 115);
    EXPECT_EQ(OverviewXOf(99999, 461, 40000), 460);
    EXPECT_EQ(OverviewXOf(5, 461, 0), 0);
}

}  // namespace
}  // namespace pd
