/*
 * Builds and runs the player's main window: the skinned controls, the panel placed from a "style x
 * y" text, the slider in style 1, then the player controller's list, and it turns every button,
 * menu item and accelerator into a call on PlayerCore. The mixer's start values are applied once,
 * either in initialise (MixerStart::Now) or later in MixerOpened, and the destructor calls
 * MixerOpened so that start_ is always filled before SaveEndSettings puts the system's values
 * back. A once-a-second timer re-reads mute and level and refreshes the controller only when they
 * change. Closing always goes through closeProgram, whose closing_ flag makes it run once.
 */
#include "gui/player/MainDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QSettings>
#include <QUrl>
#include <QWindow>
#include <cerrno>

#include "audio/MasterMixer.h"
#include "base/ErrorReport.h"
#include "base/Language.h"
#include "base/Ports.h"
#include "gui/dialogs/ShareActions.h"
#include "gui/dialogs/CEditDlg.h"
#include "gui/dialogs/MyDropTarget.h"
#include "gui/dialogs/PackageImport.h"
#include "gui/player/StartUpWarmUp.h"
#include "gui/player/PanelDisplay.h"
#include "gui/player/PlayerCore.h"
#include "gui/player/PlayerMenu.h"
#include "gui/skin/AcceleratorTable.h"
#include "gui/skin/BitmapSlider.h"
#include "gui/skin/HoldButton.h"
#include "gui/skin/SkinAccessibility.h"
#include "gui/skin/SkinLayout.h"
#include "gui/skin/SkinResources.h"
#include "gui/skin/SyntheticInput.h"
#include "gui/views/TrackListCtrl.h"
#include "platform/Paths.h"

namespace pd {
namespace {

// The edit window's key; this id is looked up in the template, in toolTipId and in addControl
// alike.
constexpr int kEditButton = 4003;

// These buttons become HoldButtons in makeControl, and setUpButtons gives them a phase action
// instead of a click handler.
bool isHoldButton(int id) {
    return id == 1015 || id == 1020 || id == 1040 || id == 1045;
}

// Control factory handed to MyDialog: only a "skinbutton" spec with a hold id is built here; every
// other spec gets nullptr.
QWidget* makeControl(const ControlSpec& desc, QWidget* parent) {
    if (desc.kind == "skinbutton" && isHoldButton(desc.id)) {
        auto* b = new HoldButton(parent, desc.id);
        b->setText(desc.text);
        b->setGeometry(desc.geometry);
        // Named "control<id>", e.g. "control1015", the same pattern the edit key gets below.
        b->setObjectName(QString("control%1").arg(desc.id));
        return b;
    }
    return nullptr;
}

// What a screen reader adds to a key's name where the name alone does not say it.
int descriptionId(int controlId) {
    // 0 means no description; setUpButtons passes the result to SetAccessibleText next to the tool
    // tip id.
    switch (controlId) {
        case 2021: return 10715;
        case 1015: return 10716;
        case 1020: return 10717;
        default: return 0;
    }
}

}  // namespace

// 0 means no tool tip, and setUpButtons then also sets no accessible text for that button.
int MainDialog::toolTipId(int controlId) {
    switch (controlId) {
        case 1000: return 10060;
        case 1005: return 10061;
        case 1010: return 10062;
        case 1015: return 10065;
        case 1020: return 10066;
        case 1025: return 10063;
        case 1030: return 10064;
        case 1035: return 10069;
        case 1040: return 10070;
        case 1045: return 10071;
        case 2021: return 10459;
        case 4002: return 10457;
        case 378: return 10134;
        case 1090: return 10129;
        case 1110: return 10088;
        case 1115: return 10089;
        case 1130: return 10130;
        case kEditButton: return 10458;  // the edit window's key
        default: return 0;
    }
}

MainDialog::MainDialog(PlayerCore& core, MasterMixer& mixer, QSettings& settings,
                       const QStringList& arguments, const QString& layoutOverride,
                       MixerStart mixerStart)
    : MyDialog(4000, nullptr, makeControl), core_(core), mixer_(mixer), settings_(settings) {
    // Until the mixer is open the controller shows no volume (reading it would wait for it).
    core_.SetMixerShown(mixerStart == MixerStart::Now);
    // With MixerStart::Later this stays false, so initialise neither applies the start settings
    // nor starts the mixer watch; MixerOpened does both.
    mixerApplied_ = mixerStart == MixerStart::Now;
    initialise(arguments, layoutOverride);
}

void MainDialog::MixerOpened() {
    // A MixerStart::Now window already has this set, so for it the call does nothing; otherwise
    // the guard makes it run once.
    if (mixerApplied_) return;
    mixerApplied_ = true;
    // The start values are recorded before anything shows them, so that the destructor can restore
    // them.
    start_ = ApplyStartSettings(mixer_, settings_);
    core_.SetMixerShown(true);
    core_.UpdateMuteButton();
    core_.RefreshVolume();
    mixerWatch_.start(kMixerWatchMs);
    emit mixerOpened();
}

MainDialog::~MainDialog() {
    // A window closed before its mixer opened still puts the system's values back.
    MixerOpened();
    // The MixerOpened call above may have just started the watch, so it is stopped after it.
    mixerWatch_.stop();
    // Matches the installEventFilter at the end of initialise.
    qApp->removeEventFilter(this);
    core_.DetachWindow();
    SaveEndSettings(mixer_, settings_, start_);
}

void MainDialog::initialise(const QStringList& arguments, const QString& layoutOverride) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QPixmap icon = SkinIcon(3284);
    // Falls back to the play button's bitmap when there is no skin icon; with neither, no window
    // icon is set.
    if (icon.isNull()) icon = SkinBitmap("IDB_S_C_PLAY_01");
    if (!icon.isNull()) setWindowIcon(QIcon(icon));
    setWindowTitle("Tavelle Pocketdeck");
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Registered before any of the controller calls below.
    PlayerCore::setInstance(&core_);

    // Only the MixerStart::Now window reads the mixer here.
    if (mixerApplied_) start_ = ApplyStartSettings(mixer_, settings_);
    setUpButtons();

    background_ = SkinBitmap("IDB_S_BACK");
    // The background's own size when it loads, otherwise kWidth by kHeight (471 by 249).
    setFixedSize(background_.isNull() ? QSize(kWidth, kHeight)
                                      : background_.deviceIndependentSize().toSize());

    // Start values handed to ParseLayoutText; when parsing fails, the style falls back to 3.
    int x = 18, y = 44;
    QString layout = layoutOverride;
    if (layout.isEmpty()) {
        // Without an override, the layout text is that of the panel's control in the template.
        if (const ControlSpec* desc = dialogTemplate().find(PanelDisplay::kControlId))
            layout = desc->text;
    }
    // The layout text's control only carries the text: gone, screen readers never meet it.
    delete takeControl(PanelDisplay::kControlId);
    QByteArray text = layout.toUtf8();
    if (!ParseLayoutText(text.constData(), &style_, &x, &y)) style_ = 3;

    panel_ = new PanelDisplay(this, style_, x, y);
    connect(panel_, &PanelDisplay::command, this, &MainDialog::command);
    panel_->show();
    // Only panel style 1 has the volume slider.
    if (style_ == 1) {
        slider_ = new BitmapSlider(this, 378);
        slider_->LoadSkin(2);
        slider_->SetChannel(QRect(0, 0, 0, 0), false, true);
        // Under the strip's right end, clear of the transport keys and of the strip itself.
        const QSize size(40, 20);
        const QRect strip = panel_->geometry();
        // Right edges aligned with the strip's; e.g. strip bottom 200 and height 249 gives top
        // min(205, 227) = 205.
        slider_->setGeometry(QRect(QPoint(strip.right() + 1 - size.width(),
                                          std::min(strip.bottom() + 5, height() - size.height() - 2)),
                                   size));
        // Twelve positions, 0..11, the same scale MprisPlayer::setVolume maps onto.
        slider_->SetRange(0, 11);
        slider_->setToolTip(SkinString(10134));
        SetAccessibleText(slider_, 10134, 10705);
        connect(slider_, &BitmapSlider::scrolled, this,
                [this](int, int position) { core_.SliderMoved(position); });
        slider_->show();
    }

    core_.setDefaultRootPath(HomeFolder());
    core_.setColumnWidths(ColumnWidthsSetting(settings_));
    WaitForFontWarmUp();  // the track list measures its text from here on
    // The controller is initialised only after the buttons, the panel and the slider exist.
    core_.Initialise(this);
    core_.SetListening(ListeningSetting(settings_));
    core_.UpdateButtons();
    core_.RefreshSelectionInfo(true);
    core_.UpdateMuteButton();

    (new MyDropTarget(core_, this))->Register(this);

    // A package named on the command line. A refused one (message 10320, shown by the import)
    // does not stop the window from finishing its start.
    bool withPackage = arguments.size() == 1;
    if (withPackage) core_.ImportPackage(arguments.front().toStdString());
    // The list is filled in every case, with or without a package.
    core_.FillList();
    if (withPackage && core_.list()->rowCount() > 0) core_.list()->focusRow(0);
    core_.RefreshSelectionInfo(true);
    if (withPackage) core_.UpdateButtons();

    // Accelerators, tab order and the application-wide filter come last, once every control
    // exists.
    setUpAccelerators();
    ApplyReadingTabOrder(this);
    qApp->installEventFilter(this);
    setProperty("QX2_Pocketdeck", 1);
    // Connected always, but started here only when the mixer was applied during construction.
    connect(&mixerWatch_, &QTimer::timeout, this, &MainDialog::watchMixer);
    if (mixerApplied_) mixerWatch_.start(kMixerWatchMs);
    // Set last, so initialised() is true only after every step above has run.
    initialised_ = true;
}

void MainDialog::setUpButtons() {
    for (QWidget* w : findChildren<SkinButton*>()) {
        auto* b = static_cast<SkinButton*>(w);
        int id = b->controlId();
        // Controls without an id get no caption layout, tool tip or handler.
        if (id == 0) continue;
        ApplyCaptionLayout(b);
        // The caption is cleared only after ApplyCaptionLayout has had it.
        b->setText(QString());
        if (int tip = toolTipId(id)) {
            b->setToolTip(SkinString(tip));
            SetAccessibleText(b, tip, descriptionId(id));
        }
        // Hold buttons report their phase to HoldAction; every other button runs command(id) on a
        // click.
        if (auto* hold = qobject_cast<HoldButton*>(b)) {
            hold->setAction(
                [this, id](HoldButton::Phase phase) { core_.HoldAction(id, static_cast<int>(phase)); });
        } else {
            connect(b, &QAbstractButton::clicked, this, [this, id] { command(id); });
        }
    }
    // The edit window's own key, left of minimise.
    if (!control(kEditButton)) {
        auto* edit = new SkinButton(this, kEditButton);
        edit->setObjectName(QString("control%1").arg(kEditButton));
        QPixmap n = SkinBitmap("IDB_S_EDIT_N");
        if (!n.isNull()) {
            edit->setImages(n, SkinBitmap("IDB_S_EDIT_P"), SkinBitmap("IDB_S_EDIT_F"),
                            SkinBitmap("IDB_S_EDIT_G"));
            edit->sizeToImage();
        } else {
            // Without the skin bitmap, a text glyph on a 24 by 18 key.
            edit->setText(QString::fromUtf8("\u2630"));
            edit->resize(24, 18);
        }
        edit->move(384, 7);
        edit->setToolTip(SkinString(toolTipId(kEditButton)));
        SetAccessibleText(edit, toolTipId(kEditButton));
        // Command 6004 opens the modal edit window.
        connect(edit, &QAbstractButton::clicked, this, [this] { command(6004); });
        // Registered so that control(kEditButton) finds it from now on.
        addControl(kEditButton, edit);
    }
}

void MainDialog::setUpAccelerators() {
    // Accelerator table 2: Ctrl+K and Ctrl+J switch the title shown; the other keys belong
    // to the edit window and are consumed here.
    InstallAcceleratorTable2(this, [this](int id) {
        // Ids 10480..10487 have no case in command and fall through to ListeningCommand.
        if (id == 10295 || id == 10296 || (id >= 10480 && id <= 10487)) command(id);
    });
}

// Any id without a case here, such as most menu items, goes to the controller's ListeningCommand.
void MainDialog::command(int id) {
    switch (id) {
        case 1000: core_.Stop(true); break;
        case 1005: core_.Play(true); break;
        case 1010: core_.TogglePause(); break;
        case 1025: core_.PreviousTrack(); break;
        case 1030: core_.NextTrack(); break;
        case 1035: core_.ToggleMute(); break;
        case 2021:
        case 57665: closeProgram(); break;
        case 4002: showMinimized(); break;
        case 6004: openEditWindow(); break;
        case 10262: ChooseAndImportPackage(core_, this); break;
        case kRecordCommand:
        case kRecordReplyCommand: RunShareCommand(id, core_, this); break;
        case 10295:
        case 10296:
            // Only when languageCode() is 2: 10295 sets mode 1, 10296 sets mode 0; in other
            // languages nothing happens.
            if (languageCode() == 2) core_.SetKanaMode(id == 10295 ? 1 : 0);
            break;
        case 57670: {
            QFileInfo program(QCoreApplication::applicationFilePath());
            // Beside the program, with its last suffix replaced; e.g. /opt/pd/pocketdeck gives
            // /opt/pd/pocketdeck.html.
            QString manual = program.absolutePath() + "/" + program.completeBaseName() + ".html";
            if (!QFileInfo::exists(manual))
                ReportText(FormatWithText(10903, manual.toStdString()));  // where it was looked for
            else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
                ReportText(FormatWithText(10904, manual.toStdString()));
            break;
        }
        default: core_.ListeningCommand(id); break;
    }
}

void MainDialog::closeProgram() {
    // Later calls do nothing, so a close request can never stop playback or end the dialog twice.
    if (closing_) return;
    closing_ = true;
    core_.Stop(true);
    done(QDialog::Rejected);
}

void MainDialog::reject() {
    // Escape and other rejects also go through closeProgram instead of ending the dialog directly.
    closeProgram();
}

void MainDialog::closeEvent(QCloseEvent* event) {
    // The first close request is ignored and redone through closeProgram, whose done() sets
    // closing_ first; only a close after that reaches the base class.
    if (!closing_) {
        event->ignore();
        closeProgram();
        return;
    }
    MyDialog::closeEvent(event);
}

void MainDialog::watchMixer() {
    bool muted = false;
    // 1 only when the read succeeds and reports muted; a failed read counts as not muted.
    int mute = mixer_.GetMute(muted) && muted ? 1 : 0;
    // The controller refreshes only on a change; both shown values start at 0, so the first tick
    // refreshes only for values other than 0.
    if (mute != shownMute_) {
        shownMute_ = mute;
        core_.UpdateMuteButton();
    }
    int level = mixer_.GetVolumeLevel();
    if (level != shownLevel_) {
        shownLevel_ = level;
        core_.RefreshVolume();
    }
}

void MainDialog::bringToFront() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    // A modal window such as the edit window is raised above this one, so it does not end up
    // hidden behind it.
    if (QWidget* popup = QApplication::activeModalWidget(); popup && popup != this) {
        popup->raise();
        popup->activateWindow();
    }
}

void MainDialog::ImportHandedPackage(const QString& path) {
    // Brought to the front first, so the refusal message is seen.
    bringToFront();
    if (core_.importRunning()) {
        ReportText(loadString(10742));
        return;
    }
    core_.ImportPackage(path.toStdString());
    core_.FillList();
    if (core_.list()->rowCount() > 0) core_.list()->focusRow(0);
    core_.RefreshSelectionInfo(true);
    core_.UpdateButtons();
}

bool MainDialog::event(QEvent* e) {
    // The worker's end-of-track event is handled here and consumed; every other event goes to the
    // base class.
    if (e->type() == TrackEndedEvent::kType) {
        core_.TrackEndedMessage(*static_cast<TrackEndedEvent*>(e));
        return true;
    }
    return MyDialog::event(e);
}

void MainDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!background_.isNull())
        p.drawPixmap(0, 0, background_);
    else
        p.fillRect(rect(), kFaceColor);
    // The mute key follows the mixer whenever the window is drawn.
    QMetaObject::invokeMethod(&core_, [this] { core_.UpdateMuteButton(); }, Qt::QueuedConnection);
    // painted_ makes firstPainted fire once only.
    if (!painted_) {
        painted_ = true;
        emit firstPainted();
    }
}

void MainDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A left press drags the frameless window; neither it nor a right press goes to the base
        // class.
        if (QWindow* handle = windowHandle()) handle->startSystemMove();
        return;
    }
    if (event->button() == Qt::RightButton) showContextMenu(event->position().toPoint());
}

void MainDialog::mouseMoveEvent(QMouseEvent* event) {
    // Moving the mouse over the window hands keyboard focus to the panel unless it has it already.
    if (panel_ && !panel_->hasFocus()) panel_->setFocus(Qt::MouseFocusReason);
    MyDialog::mouseMoveEvent(event);
}

void MainDialog::showContextMenu(const QPoint& pos) {
    int id = RunPlayerMenu(this, mapToGlobal(pos), [this](int item) { return core_.ListeningCheck(item); });
    // 0 means the menu was closed without choosing an item.
    if (id != 0) command(id);
}

bool MainDialog::eventFilter(QObject* watched, QEvent* e) {
    // The context-menu key opens the menu of the focused window as a right click at (8, 8).
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Menu) {
        QWidget* target = QApplication::focusWidget();
        // Only for a focus inside this window; other windows keep their own handling of the key.
        if (target && target->window() == this) {
            // Item views take mouse events on their viewport, so the click is sent there.
            if (auto* view = qobject_cast<QAbstractItemView*>(target)) target = view->viewport();
            SendRightClick(target, QPointF(8, 8));
            return true;
        }
    }
    return MyDialog::eventFilter(watched, e);
}

void MainDialog::openEditWindow() {
    // Runs modally on the stack and is destroyed when exec returns.
    CEditDlg edit(core_, this);
    edit.exec();
}

}  // namespace pd
