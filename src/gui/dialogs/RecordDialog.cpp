/*
 * Records one voice track in a small dialog with a codec choice, a title, the elapsed time, a
 * level meter and a single start/stop key. Starting prepares the storage first. For a plain
 * recording that is a spool in the current folder; for a reply it is a package writer with a
 * private working folder. A capture source and a TrackRecorder are then created. A 100 ms timer
 * polls the elapsed time and level, and finishes the take when the recorder stops. Finishing
 * either commits the take to the folder or writes it into a .QKX package, then accepts the dialog.
 */
#include "gui/dialogs/RecordDialog.h"

#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/ErrorReport.h"
#include "base/Ports.h"
#include "gui/dialogs/RecordDialogLook.h"
#include "gui/views/PlayerControl.h"
#include "platform/sound/SoundBackend.h"
#include "operations/RecordingRecovery.h"
#include "operations/RecordingSpool.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/sound/SoundCapture.h"
#include "storage/VoiceFolder.h"

namespace pd {
namespace {

QString text(int id) { return QString::fromStdString(loadString(id)); }

struct CodecChoice {
    const char* name;
    CodecType codec;
    RecordingMode mode;
};
// Combo rows are added in this order, so the combo's current index selects the entry directly.
constexpr CodecChoice kChoices[] = {
    {"G.726 SP", CodecType::G726, RecordingMode::SP},   {"G.726 LP", CodecType::G726, RecordingMode::LP},
    {"ADPCM2 HQ", CodecType::Adpcm2, RecordingMode::HQ}, {"ADPCM2 SP", CodecType::Adpcm2, RecordingMode::SP},
    {"ADPCM2 LP", CodecType::Adpcm2, RecordingMode::LP}, {"TRC HQ", CodecType::Trc, RecordingMode::HQ},
    {"TRC SP", CodecType::Trc, RecordingMode::SP},       {"TRC FQ", CodecType::Trc, RecordingMode::FQ}};

// Formats minutes:seconds.tenths, with only the minutes unpadded. For example, 83450 ms gives
// 83450/60000 = 1, 83 % 60 = 23 and 834 % 10 = 4, so "1:23.4".
QString elapsedText(uint32_t ms) {
    return QString("%1:%2.%3")
        .arg(ms / 60000)
        .arg(ms / 1000 % 60, 2, 10, QChar('0'))
        .arg(ms / 100 % 10);
}

}  // namespace

RecordDialog::RecordDialog(PlayerControl& core, bool reply, QWidget* parent,
                           CaptureFactory capture, QString packagePath)
    : QDialog(parent), core_(core), reply_(reply), makeCapture_(std::move(capture)),
      packagePath_(std::move(packagePath)) {
    setWindowTitle(text(reply ? 10508 : 10507));
    // With no factory given, capture uses the device named "default". date_ is taken here for the
    // initial title and taken again when recording starts.
    if (!makeCapture_) makeCapture_ = [] { return MakeSoundCapture("default"); };
    date_ = RecordingDateNow();

    codec_ = new QComboBox(this);
    for (const auto& c : kChoices) codec_->addItem(c.name);
    title_ = new QLineEdit(QString::fromStdString(RecordingTitle(date_)), this);
    elapsed_ = new QLabel(elapsedText(0), this);
    level_ = new QProgressBar(this);
    level_->setRange(0, 32767);
    level_->setTextVisible(false);
    level_->setAccessibleName(text(10514));
    key_ = new QPushButton(text(10511), this);
    key_->setDefault(true);
    layOut();

    // The timer starts only after a successful start(), and recording() depends on it running.
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { poll(); });
    connect(key_, &QPushButton::clicked, this, [this] { toggle(); });
}

void RecordDialog::layOut() {
    levelValue_ = new QLabel(this);
    ApplyRecordDialogLook(*this, {codec_, title_, elapsed_, level_, levelValue_, key_});
}

RecordDialog::~RecordDialog() {
    // Closing mid-take finishes it, so the take is stored or saved first. Any package working
    // folder still left is then removed.
    if (recording()) finish();
    if (!packageSpool_.empty()) removeTree(packageSpool_);
}

// After finish() stops the timer, this is false even while recorder_ still exists, which prevents
// a second finish.
bool RecordDialog::recording() const { return recorder_ && timer_->isActive(); }

void RecordDialog::toggle() {
    if (recording())
        finish();
    else
        start();
}

void RecordDialog::start() {
    // max(0, …) maps the -1 of an empty selection to the first entry.
    const CodecChoice& choice = kChoices[std::max(0, codec_->currentIndex())];
    codecType_ = choice.codec;
    mode_ = choice.mode;
    core_.Stop(true);

    VoiceFolder* folder = core_.currentFolder();
    std::string root = core_.currentCardRoot();
    date_ = RecordingDateNow();
    std::string error;
    if (reply_) {
        writer_ = std::make_unique<PackageWriter>(codecType_, mode_);
        std::string pattern = PrivateTempRoot() + "record-XXXXXX";
        // mkdtemp rewrites the "XXXXXX" in place through pattern.data(), so pattern then holds the
        // created folder. mkdtemp leaves no error text, which is why the fallback message is used.
        if (!writer_->begin(&error) || !::mkdtemp(pattern.data())) {
            ReportText(error.empty() ? std::string("cannot make a working folder") : error);
            writer_.reset();
            return;
        }
        packageSpool_ = pattern;
        folder = writer_->folder();
        root = writer_->treeRoot();
    } else if (folder) {
        spool_ = RecordingSpool::create(root, folder->number(), codecType_, mode_,
                                        RecordingInfo(title_->text().toStdString(), date_), &error);
        if (!spool_) {
            ReportText(error);
            return;
        }
    }
    // A plain recording with no current folder builds nothing and returns without a message.
    if (!folder) return;
    capture_ = makeCapture_();
    recorder_ = std::make_unique<TrackRecorder>(codecType_, mode_);
    if (!recorder_->start(*capture_, RecordingBudgetFor(*folder, root),
                          spool_ ? spool_->path() : packageSpool_)) {
        // A start failure reports the mapped end message when there is one, otherwise the
        // recorder's own error text. discard() then removes whatever storage was prepared.
        const int message = RecordingEndMessage(recorder_->end());
        if (message)
            ReportError(message);
        else
            ReportText(recorder_->error());
        recorder_.reset();
        discard();
        return;
    }
    // The codec is locked while recording and unlocked again in finish().
    codec_->setEnabled(false);
    key_->setText(text(10512));
    timer_->start();
}

void RecordDialog::discard() {
    // The spool is removed through its own remove() before the pointer is dropped. The writer and
    // working folder go too, leaving the dialog ready for a fresh start.
    if (spool_) spool_->remove();
    spool_.reset();
    writer_.reset();
    if (!packageSpool_.empty()) removeTree(packageSpool_);
    packageSpool_.clear();
}

void RecordDialog::poll() {
    if (!recorder_) return;
    elapsed_->setText(elapsedText(recorder_->elapsedMs()));
    level_->setValue(recorder_->level());
    if (!recorder_->running()) finish();  // a limit or the device ended it
}

void RecordDialog::finish() {
    // The timer is stopped first, so recording() turns false and a reentrant call cannot finish
    // twice. Moving the recorder into a local leaves recorder_ null for the next start.
    timer_->stop();
    if (!recorder_) return;
    recorder_->stop();
    elapsed_->setText(elapsedText(recorder_->elapsedMs()));
    level_->setValue(0);
    if (const int message = RecordingEndMessage(recorder_->end())) ReportError(message);
    recorder_->finish();
    std::unique_ptr<TrackRecorder> recorder = std::move(recorder_);
    capture_.reset();
    key_->setText(text(10511));
    codec_->setEnabled(true);
    // A take with nothing captured is thrown away without a message.
    if (!recorder->captured()) {
        discard();
        return;
    }

    const std::string title = title_->text().toStdString();
    const TrackInfo info = RecordingInfo(title, date_);
    if (!writer_) {
        VoiceFolder* folder = core_.currentFolder();
        // A recording that cannot be stored now stays in its spool for the next start.
        const bool stored = folder && spool_ &&
                            CommitRecording(*folder, core_.currentCardRoot(), *spool_, info,
                                            recorder->durationMs()) > 0;
        // The spool is released without remove(), so a take that could not be committed stays on
        // disk, and the dialog stays open after 10515.
        spool_.reset();
        if (!stored) {
            ReportError(10515);
            return;
        }
        core_.FillList();
        core_.RefreshSelectionInfo(true);
        accept();
        return;
    }
    if (recorder->recordInto(*writer_->folder(), info) < 1) {
        ReportError(10515);
        discard();
        return;
    }
    // The path is chosen in this order: the given path, then the home folder when the application
    // is closing (no question asked), then a save dialog. For example, "memo" becomes "memo.QKX",
    // while "memo.qkx" is kept as is. A cancelled save dialog writes nothing, but the dialog still
    // accepts.
    QString path = packagePath_;
    if (path.isEmpty() && qApp->property("pocketdeck.closing").toBool())
        path = QDir::home().filePath(title_->text() + ".QKX");
    if (path.isEmpty()) {
        path = QFileDialog::getSaveFileName(
            this, text(10503), QDir::home().filePath(title_->text() + ".QKX"), text(10504));
        if (!path.isEmpty() && !path.endsWith(".QKX", Qt::CaseInsensitive)) path += ".QKX";
    }
    std::string error;
    // A failed write is reported, but the working folder is still removed and the dialog still
    // accepts.
    if (!path.isEmpty() && !writer_->finish(path.toStdString(), &error)) ReportText(error);
    discard();
    accept();
}

void RecordDialog::reject() {
    // An active take is finished, and so stored or saved, before the dialog is rejected.
    if (recording()) finish();
    QDialog::reject();
}

}  // namespace pd
