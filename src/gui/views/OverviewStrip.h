#pragma once
#include <QAbstractSlider>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "audio/OverviewPicture.h"
#include "audio/PeakEnvelope.h"
#include "storage/TrackHolder.h"

namespace pd {

class OverviewCache;
class OverviewHost;

// The overview of the current track under the edit window's list: its wave (a peak envelope
// computed by a worker from the decoded track, drawn as it grows and kept in the overview
// cache beside the resume file), the pauses skip-silence shortens, the part already heard,
// the resume point and the play position, which moves as the track plays.
//
// It is a slider over the track's time (value and range in milliseconds; screen readers get
// the name, string 10563, and the value as a time, "1:05 of 4:10"): a click or a drag moves
// the play position (a playing track jumps there when the button is released; a stopped one
// starts there at the next Play); Left / Right step 5 s, Page Up / Page Down 30 s, Home and
// End go to the start and the end. The picture comes from the core's RenderOverview at whole
// device pixels (1x or 2x), in the skin's colours.
//
// The worker decodes with a decoder and a voice folder of its own, never the player's. The
// TRC codec library holds one decoder per process, so a TRC track is not computed while
// anything plays, and yieldCodecLibrary() (called by the controller before playback starts)
// stops such work at once; it starts again once playback has stopped.
// Threads: user-interface thread, except the worker (which touches only its own objects and
// the builder, whose snapshots are locked). Ownership: the host outlives the strip; the
// destructor stops and joins the worker.
class OverviewStrip : public QAbstractSlider {
    Q_OBJECT
public:
    static constexpr int kStepMs = 5000, kPageMs = 30000;
    static constexpr int kRefreshMs = 100;

    OverviewStrip(OverviewHost* host, QWidget* parent = nullptr);
    ~OverviewStrip() override;

    // Asks the host again for the track, its position and marks; starts or stops the worker.
    // Runs every kRefreshMs while the strip is visible.
    void refresh();
    // What is shown now (for the tests): the envelope so far and its track's cache key.
    const PeakEnvelope& envelope() const { return envelope_; }
    const std::string& trackKey() const { return key_; }
    bool computing() const { return worker_.joinable() && !workerDone_; }
    uint32_t durationMs() const { return static_cast<uint32_t>(maximum()); }
    // The accessible value text: "m:ss of m:ss" (hours when the track has them).
    QString timeText() const;
    // The picture as painted at a scale (device pixels per logical pixel), for tests.
    const RgbaImage& render(int scale);

    // Stops any worker that is decoding a TRC track (the controller, before playback).
    static void yieldCodecLibrary();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showTrack(const TrackHolder& track, const std::string& key);
    void startWorker();
    void stopWorker();
    void collectWorker();
    uint32_t timeAtX(int x) const;
    void seekTo(uint32_t ms);

    OverviewHost* host_;
    QTimer timer_;
    std::unique_ptr<OverviewCache> cache_;
    TrackHolder track_;
    bool hasTrack_ = false;
    std::string key_;
    PeakEnvelope envelope_;
    OverviewMarks marks_;
    uint32_t heardMs_ = 0;  // the furthest position seen playing, this track
    bool dragging_ = false;
    RgbaImage picture_;

    std::thread worker_;
    std::shared_ptr<PeakEnvelopeBuilder> builder_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::atomic<bool> workerDone_{false};
    std::atomic<bool> workerOk_{false};
    bool workerTrc_ = false;
};

}  // namespace pd
