/*
 * Implements the overview strip as a QAbstractSlider whose value and range are the shown track's
 * milliseconds. A timer, running every kRefreshMs only while the strip is visible, calls refresh:
 * it asks the OverviewHost for the track, switches to it through showTrack when its cache key
 * changes, starts or collects the worker, and copies the position and marks for painting. The
 * worker decodes a private copy of the track into a shared PeakEnvelopeBuilder; refresh shows its
 * snapshots while it runs and stores the finished envelope in the OverviewCache. Live strips are
 * kept in gStrips so the static yieldCodecLibrary can stop TRC work before playback.
 */
#include "gui/views/OverviewStrip.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "audio/DecoderService.h"
#include "gui/skin/SkinAccessibility.h"
#include "gui/skin/SkinResources.h"
#include "gui/views/OverviewHost.h"
#include "operations/OverviewCache.h"
#include "storage/VoiceFolder.h"

namespace pd {
namespace {

std::mutex gStripsLock;
// Holds each constructed strip until its destructor runs; gStripsLock guards the set.
std::set<OverviewStrip*> gStrips;

// Seconds are truncated and hours appear only from 3600 s: 65000 ms gives "1:05", 3725000 ms gives
// "1:02:05".
QString clockText(uint32_t ms) {
    uint32_t s = ms / 1000;
    if (s >= 3600) return QString::asprintf("%u:%02u:%02u", s / 3600, (s / 60) % 60, s % 60);
    return QString::asprintf("%u:%02u", s / 60, s % 60);
}

// The strip as a slider whose value screen readers read as a time.
class OverviewAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit OverviewAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        // Exposing the value interface lets screen readers read and set the strip's value.
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return strip()->timeText();
        return QAccessibleWidget::text(t);
    }
    // Values cross this interface in whole seconds (milliseconds divided by 1000, truncated);
    // setCurrentValue multiplies back.
    QVariant currentValue() const override { return strip()->value() / 1000; }
    void setCurrentValue(const QVariant& value) override {
        strip()->setValue(value.toInt() * 1000);
        strip()->triggerAction(QAbstractSlider::SliderMove);
    }
    QVariant maximumValue() const override { return strip()->maximum() / 1000; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return OverviewStrip::kStepMs / 1000; }

private:
    OverviewStrip* strip() const { return static_cast<OverviewStrip*>(widget()); }
};

QAccessibleInterface* OverviewFactory(const QString& className, QObject* object) {
    // The name includes the namespace as the meta-object reports it; other objects get nullptr so
    // other factories answer.
    if (className == QLatin1String("pd::OverviewStrip") && object && object->isWidgetType())
        return new OverviewAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// The decoder's view of a track on a private copy of its folder, so the worker never reads
// the folder the user-interface thread changes.
struct WorkerTrack {
    VoiceFolder folder;
    // holder.folder is pointed at folder, so both live together in the shared object the worker
    // holds.
    TrackHolder holder;
};

}  // namespace

OverviewStrip::OverviewStrip(OverviewHost* host, QWidget* parent)
    : QAbstractSlider(parent), host_(host) {
    // A function-local static installs the factory once per process, however many strips exist.
    static const bool installed = [] {
        QAccessible::installFactory(OverviewFactory);
        return true;
    }();
    (void)installed;
    setObjectName("OverviewStrip");
    setOrientation(Qt::Horizontal);
    setFocusPolicy(Qt::StrongFocus);
    // The range stays empty until a track is shown.
    setRange(0, 0);
    setSingleStep(kStepMs);
    setPageStep(kPageMs);
    setAccessibleName(SkinString(10563));
    setToolTip(SkinString(10564));
    // Opaque painting suits paintEvent, which covers the widget with the rendered picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setInterval(kRefreshMs);
    connect(&timer_, &QTimer::timeout, this, &OverviewStrip::refresh);
    std::lock_guard<std::mutex> hold(gStripsLock);
    gStrips.insert(this);
}

OverviewStrip::~OverviewStrip() {
    {
        // The strip leaves gStrips before its worker is joined, so yieldCodecLibrary cannot reach
        // a strip being destroyed.
        std::lock_guard<std::mutex> hold(gStripsLock);
        gStrips.erase(this);
    }
    stopWorker();
    if (cache_) cache_->Save();
}

void OverviewStrip::yieldCodecLibrary() {
    std::lock_guard<std::mutex> hold(gStripsLock);
    // Only running TRC workers are stopped; stopWorker joins, so each such decode has ended when
    // this returns.
    for (OverviewStrip* strip : gStrips)
        if (strip->worker_.joinable() && strip->workerTrc_) strip->stopWorker();
}

QString OverviewStrip::timeText() const {
    return SkinString(10565).arg(clockText(static_cast<uint32_t>(value())),
                                 clockText(static_cast<uint32_t>(maximum())));
}

void OverviewStrip::showEvent(QShowEvent* event) {
    QAbstractSlider::showEvent(event);
    // Refreshing at once spares a newly shown strip the wait for the first tick.
    refresh();
    timer_.start();
}

void OverviewStrip::hideEvent(QHideEvent* event) {
    timer_.stop();
    QAbstractSlider::hideEvent(event);
}

void OverviewStrip::refresh() {
    if (!host_) return;
    if (!cache_) cache_ = std::make_unique<OverviewCache>(host_->OverviewCachePath());
    TrackHolder track;
    // A track without a folder or with mob 0 or below counts as no track.
    const bool has = host_->OverviewTrack(track) && track.folder && track.mob > 0;
    const std::string key =
        has ? OverviewCache::KeyOf(track.folder->folderPath(), track.mob, track.info) : std::string();
    // showTrack runs only on a change, so the envelope, heard part and drag survive between ticks.
    if (has != hasTrack_ || key != key_) showTrack(track, has ? key : std::string());
    if (!hasTrack_) {
        update();
        return;
    }
    // A finished worker is joined here and its envelope marked complete, so the check below does
    // not start it again.
    collectWorker();
    // A TRC track waits until nothing plays (the codec library decodes one stream at a time).
    if (!worker_.joinable() && !envelope_.complete &&
        !(track_.info.codec == CodecType::Trc && host_->OverviewPlaying()))
        startWorker();

    const bool playing = host_->OverviewPlaying();
    const uint32_t position = host_->OverviewPositionMs(track_);
    // Only playing positions count, so a stopped track's start point does not mark anything heard.
    if (playing) heardMs_ = std::max(heardMs_, position);
    marks_.durationMs = track_.info.durationMs;
    marks_.resumeMs = host_->OverviewResumeMs(track_);
    marks_.heardAll = host_->OverviewHeardToEnd(track_);
    // The heard mark is the later of heardMs_ and a positive resume point; a resume of -1 counts
    // as 0.
    marks_.heardMs = std::max<uint32_t>(heardMs_, marks_.resumeMs > 0 ? uint32_t(marks_.resumeMs) : 0);
    // During a drag the handle stays under the mouse; signals are blocked so this update is not
    // reported as a user move.
    if (!dragging_) {
        QSignalBlocker quiet(this);
        setValue(static_cast<int>(std::min<uint32_t>(position, track_.info.durationMs)));
    }
    update();
}

void OverviewStrip::showTrack(const TrackHolder& track, const std::string& key) {
    // The old worker is joined before the track and key it was computing for are replaced.
    stopWorker();
    hasTrack_ = !key.empty();
    track_ = track;
    key_ = key;
    envelope_ = PeakEnvelope{};
    heardMs_ = 0;
    dragging_ = false;
    marks_ = OverviewMarks{};
    {
        QSignalBlocker quiet(this);
        // Slider values are int, so the range is capped at INT32_MAX.
        setRange(0, hasTrack_ ? static_cast<int>(std::min<uint32_t>(track.info.durationMs, INT32_MAX)) : 0);
        setValue(0);
    }
    // A cached envelope appears at once; if complete, refresh never starts a worker for it.
    if (hasTrack_ && cache_) cache_->Find(key_, envelope_);
}

void OverviewStrip::startWorker() {
    auto* source = dynamic_cast<VoiceFolder*>(track_.folder);
    // Marking the envelope complete keeps refresh from retrying every tick.
    if (!source || !isPlayable(track_.info.codec)) {
        envelope_.complete = true;  // nothing to decode: no wave, but the marks
        return;
    }
    auto work = std::make_shared<WorkerTrack>();
    work->folder.init(source->number(), source->folderPath(), source->capacity());
    work->holder = track_;
    work->holder.folder = &work->folder;
    builder_ = std::make_shared<PeakEnvelopeBuilder>(track_.info.durationMs);
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    workerDone_ = false;
    workerOk_ = false;
    workerTrc_ = track_.info.codec == CodecType::Trc;
    // ok is written before done, so collectWorker, seeing done, reads the final ok.
    worker_ = std::thread([this, work, builder = builder_, cancel = cancel_] {
        DecoderService decoder;
        const bool ok = ComputePeakEnvelope(decoder, work->holder, *builder,
                                            [cancel] { return cancel->load(); });
        workerOk_ = ok;
        workerDone_ = true;
    });
}

void OverviewStrip::stopWorker() {
    if (!worker_.joinable()) return;
    // The cancel flag is polled by the decode; join blocks this thread until the worker returns.
    if (cancel_) *cancel_ = true;
    worker_.join();
    builder_.reset();
    cancel_.reset();
    workerDone_ = false;
}

void OverviewStrip::collectWorker() {
    if (!worker_.joinable() || !builder_) return;
    if (!workerDone_) {
        // While the worker runs, each tick replaces envelope_ with a snapshot, so the wave grows.
        envelope_ = builder_->snapshot();
        return;
    }
    worker_.join();
    const bool ok = workerOk_;
    envelope_ = builder_->take();
    builder_.reset();
    cancel_.reset();
    workerDone_ = false;
    envelope_.complete = true;  // a track that cannot be decoded is not tried again
    // A failed decode is not cached, so it is tried again when the track is next shown.
    if (ok && cache_) {
        cache_->Store(key_, envelope_);
        cache_->Save();
    }
}

const RgbaImage& OverviewStrip::render(int scale) {
    scale = std::max(1, scale);
    // The picture is reallocated only when the widget size or scale changes.
    if (picture_.width != width() * scale || picture_.height != height() * scale)
        picture_.resize(width() * scale, height() * scale);
    OverviewMarks marks = marks_;
    marks.durationMs = hasTrack_ ? track_.info.durationMs : 0;
    // The slider value is drawn, so a drag shows where the release will seek.
    marks.positionMs = hasTrack_ ? value() : -1;
    RenderOverview(hasTrack_ ? envelope_ : PeakEnvelope{}, marks, OverviewColours{}, scale,
                   picture_);
    return picture_;
}

void OverviewStrip::paintEvent(QPaintEvent*) {
    // The 0.01 tolerance keeps a ratio of 1.0 at 1; ratios of 1.25 or 1.5 round up to 2.
    const int scale = std::max(1, static_cast<int>(std::ceil(devicePixelRatioF() - 0.01)));
    const RgbaImage& picture = render(scale);
    // The image wraps picture_'s pixels without copying them, with a row stride of four bytes per
    // pixel.
    QImage image(picture.pixels.data(), picture.width, picture.height, picture.width * 4,
                 QImage::Format_RGBA8888);
    image.setDevicePixelRatio(scale);
    QPainter p(this);
    p.drawImage(0, 0, image);
    if (hasFocus()) DrawFocusMark(p, rect());
}

uint32_t OverviewStrip::timeAtX(int x) const {
    return OverviewTimeAt(x, width(), static_cast<uint32_t>(maximum()));
}

void OverviewStrip::seekTo(uint32_t ms) {
    // The value is clamped to the range; the host learns of the seek only when a track is shown.
    ms = std::min<uint32_t>(ms, static_cast<uint32_t>(maximum()));
    {
        QSignalBlocker quiet(this);
        setValue(static_cast<int>(ms));
    }
    if (host_ && hasTrack_) host_->OverviewSeek(track_, ms);
    update();
}

void OverviewStrip::mousePressEvent(QMouseEvent* event) {
    // Other buttons, or a press with no track, get the slider's default handling.
    if (event->button() != Qt::LeftButton || !hasTrack_) {
        QAbstractSlider::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    dragging_ = true;
    // A press only moves the value; the host learns of it in seekTo on release.
    setValue(static_cast<int>(timeAtX(event->position().toPoint().x())));
    update();
}

void OverviewStrip::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    setValue(static_cast<int>(timeAtX(event->position().toPoint().x())));
    update();
}

void OverviewStrip::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button during a drag leaves the drag running.
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    seekTo(timeAtX(event->position().toPoint().x()));
}

bool OverviewStrip::event(QEvent* event) {
    // The strip's own keys win over the window's accelerators (Left / Right jump by 5 s there).
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End:
                // Only unmodified or keypad keys are claimed; with modifiers the window's
                // shortcuts still run.
                if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
                    event->accept();
                    return true;
                }
                break;
            default: break;
        }
    }
    return QAbstractSlider::event(event);
}

void OverviewStrip::keyPressEvent(QKeyEvent* event) {
    if (!hasTrack_) {
        // Without a track the key is ignored so the parent can handle it.
        event->ignore();
        return;
    }
    // 64-bit arithmetic lets a step go below 0 before clamping: at 3000 ms, Left gives -2000,
    // clamped to 0.
    const int64_t at = value();
    int64_t to;
    switch (event->key()) {
        case Qt::Key_Left: to = at - kStepMs; break;
        case Qt::Key_Right: to = at + kStepMs; break;
        // Page Down moves back and Page Up forward.
        case Qt::Key_PageDown: to = at - kPageMs; break;
        case Qt::Key_PageUp: to = at + kPageMs; break;
        case Qt::Key_Home: to = 0; break;
        case Qt::Key_End: to = maximum(); break;
        default:
            QAbstractSlider::keyPressEvent(event);
            return;
    }
    seekTo(static_cast<uint32_t>(std::clamp<int64_t>(to, 0, maximum())));
    // Screen readers are told here since seekTo blocks the slider's own signals.
    QAccessibleValueChangeEvent change(this, value() / 1000);
    QAccessible::updateAccessibility(&change);
}

}  // namespace pd
