#pragma once
#include <QDialog>
#include <functional>
#include <memory>

#include "operations/PackageWriter.h"
#include "operations/TrackRecorder.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace pd {

class PlayerControl;
class RecordingSpool;
class SoundCapture;

// The record window: a codec and mode (default G.726 SP), the title (the date and time of
// opening, editable), the elapsed time, a level meter and one key that starts and stops.
// The recording (TrackRecorder on ALSA "default") is written as it comes into a spool on the
// card (RecordingSpool: kept by a crash and stored by the next start) and becomes a new track
// at the end of the current folder when it ends (CommitRecording, the only moment the store
// is locked), and the list is refilled; as a reply it becomes a voice package instead, saved
// where a file dialog says (while the program is being closed, property
// "pocketdeck.closing" of the application: as "<title>.QKX" in the home folder, unasked). A limit reached (files, free space) or a lost device ends
// the recording with its message and keeps what was recorded; a missing device shows
// message 10416 and adds nothing. Closing the window while recording stops and keeps.
// Contract: user-interface thread; the controller outlives the window.
class RecordDialog : public QDialog {
    Q_OBJECT
public:
    using CaptureFactory = std::function<std::unique_ptr<SoundCapture>()>;
    // reply: into a package rather than the store. capture: the device (ALSA "default" when
    // empty); packagePath: where a reply is saved (empty: asked with a file dialog).
    RecordDialog(PlayerControl& core, bool reply, QWidget* parent = nullptr,
                 CaptureFactory capture = {}, QString packagePath = {});
    ~RecordDialog() override;

    // Starts when idle, stops when recording (the key's action).
    void toggle();
    bool recording() const;
    QLineEdit* titleEdit() const { return title_; }
    QComboBox* codecBox() const { return codec_; }
    QLabel* elapsedLabel() const { return elapsed_; }
    QProgressBar* levelMeter() const { return level_; }
    QPushButton* recordKey() const { return key_; }
    // The level in dB beside the meter.
    QLabel* levelValue() const { return levelValue_; }

protected:
    void reject() override;

private:
    // The window's look and layout (RecordDialogLook.h).
    void layOut();
    void start();
    void poll();
    void finish();
    // Removes what a recording that ends without a track left (its spool, a reply's files).
    void discard();

    PlayerControl& core_;
    bool reply_;
    CaptureFactory makeCapture_;
    QString packagePath_;
    QComboBox* codec_;
    QLineEdit* title_;
    QLabel* elapsed_;
    QProgressBar* level_;
    QPushButton* key_;
    QLabel* levelValue_ = nullptr;
    QTimer* timer_;
    RecordingDate date_;
    std::unique_ptr<SoundCapture> capture_;
    std::unique_ptr<TrackRecorder> recorder_;
    std::unique_ptr<PackageWriter> writer_;
    std::unique_ptr<RecordingSpool> spool_;  // a recording into the store
    std::string packageSpool_;               // a reply's part files, removed at its end
    CodecType codecType_ = CodecType::G726;
    RecordingMode mode_ = RecordingMode::SP;
};

}  // namespace pd
