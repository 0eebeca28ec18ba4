#pragma once
#include <QPixmap>
#include <QStringList>
#include <QTimer>

#include "gui/player/ProfileSettings.h"
#include "gui/skin/MyDialog.h"

class QSettings;

namespace pd {

class BitmapSlider;
class MasterMixer;
class PanelDisplay;
class PlayerCore;

// The program's only top-level window (template 4000): frameless, painted with "IDB_S_BACK"
// and sized to it, the twelve skinned buttons placed by their captions, the panel in the
// style and place of control 4001's text ("style x y"), the volume slider in panel style 1,
// the hidden track list of the player controller. It routes every command to PlayerCore and
// holds no player logic itself; the worker's TrackEndedEvent reaches it queued.
// Settings: volume and mute are applied from section "Profile" when it is built (with
// MixerStart::Later: when MixerOpened() says the mixer is open, so that opening it never holds
// up the first paint; until then the window shows no volume and mute) and saved (with the
// system's start values put back) when it is destroyed.
// Contract: user-interface thread only. The controller, the mixer and the settings outlive it.
class MainDialog : public MyDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 471;
    static constexpr int kHeight = 249;
    static constexpr int kMixerWatchMs = 1000;
    // Now: the mixer is read and set while the window is built. Later: by MixerOpened().
    enum class MixerStart { Now, Later };

    // arguments: the command line without the program name (exactly one: a package to import).
    // layoutOverride: a "style x y" text that replaces control 4001's (empty: none).
    MainDialog(PlayerCore& core, MasterMixer& mixer, QSettings& settings,
               const QStringList& arguments, const QString& layoutOverride = {},
               MixerStart mixerStart = MixerStart::Now);
    ~MainDialog() override;

    // Runs a command of the window (button ids, menu and accelerator commands).
    void command(int id);
    // One step of the mixer watch (timer 2).
    void watchMixer();
    // Restores a minimised window and brings it to the front (a second start asks for it).
    void bringToFront();
    // A package handed over by a second start: imported as one named on the command line
    // (the list refilled, its first row focused); while another import runs it is refused
    // with message 10742.
    void ImportHandedPackage(const QString& path);
    // MixerStart::Later: the mixer is open; the start volume and mute are applied and shown
    // and the mixer watch starts. Once; nothing for MixerStart::Now's window.
    void MixerOpened();

    PanelDisplay* panel() const { return panel_; }
    BitmapSlider* slider() const { return slider_; }
    int panelStyle() const { return style_; }
    bool initialised() const { return initialised_; }
    // The tool tip string id of a control id (0: none).
    static int toolTipId(int controlId);

signals:
    // The edit window is asked for (command 6004 and the edit button).
    void editWindowRequested();
    // The window has been painted for the first time (emitted once, from its paint event).
    void firstPainted();
    // The system mixer is open and its start values applied (emitted once, also when the
    // mixer could not be opened).
    void mixerOpened();

public slots:
    void reject() override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initialise(const QStringList& arguments, const QString& layoutOverride);
    void setUpButtons();
    void setUpAccelerators();
    void showContextMenu(const QPoint& pos);
    void openEditWindow();
    void closeProgram();

    PlayerCore& core_;
    MasterMixer& mixer_;
    QSettings& settings_;
    StartMixerState start_;
    QPixmap background_;
    PanelDisplay* panel_ = nullptr;
    BitmapSlider* slider_ = nullptr;
    int style_ = 3;
    QTimer mixerWatch_;
    int shownMute_ = 0;
    int shownLevel_ = 0;
    bool initialised_ = false;
    bool mixerApplied_ = false;
    bool painted_ = false;
    bool closing_ = false;
};

}  // namespace pd
