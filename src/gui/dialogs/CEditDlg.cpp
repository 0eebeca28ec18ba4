/*
 * Builds a fixed-size skinned track-editing dialog that borrows the player's track list while open
 * and hands it back on close. The constructor places the buttons, reparents the list and wires
 * list, model, drop-target and player signals to updateEditButtons. That method enables each
 * button from the selection, clipboard, deletability and undo state. Buttons, accelerators and the
 * kana radio buttons all funnel into command, which forwards list commands to the player through
 * sink_ and then refreshes the buttons. closed_ keeps giveBackList from running twice.
 */
#include "gui/dialogs/CEditDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>

#include "base/Language.h"
#include "gui/dialogs/MyDropTarget.h"
#include "gui/skin/AcceleratorTable.h"
#include "gui/skin/SkinAccessibility.h"
#include "gui/skin/SkinButton.h"
#include "gui/skin/SkinLayout.h"
#include "gui/skin/SkinResources.h"
#include "gui/skin/SyntheticInput.h"
#include "gui/views/PlayerControl.h"
#include "gui/views/TrackListCtrl.h"
#include "gui/views/TrackTitleEdit.h"
#include "operations/TrackClipboard.h"
#include "operations/TrackDeleter.h"
#include "operations/UndoStore.h"

namespace pd {
namespace {

constexpr int kW = 471;
constexpr int kH = 249;
// The frame bitmaps in the order the window loads them.
constexpr int kFrameIds[13] = {3029, 3030, 3031, 3032, 3033, 3034, 3035,
                               609,  3036, 3037, 3038, 3039, 3040};

struct ButtonPlace {
    int id, x, y;
};
// These are the top-left positions handed to ApplyNumberedImages. A button not already in the
// template is first created at 36 by 28.
constexpr ButtonPlace kPlaces[] = {{CEditDlg::kCopy, 19, 11},
                                   {CEditDlg::kPaste, 59, 11},
                                   {CEditDlg::kDelete, 99, 11},
                                   {CEditDlg::kUndo, 139, 11},
                                   {CEditDlg::kClose, 377, 213}};

bool isEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

// Returns the skin string id used for a button's tooltip and accessible text. Other controls get
// 0, which setUpButtons takes as no tooltip.
int CEditDlg::toolTipId(int controlId) {
    switch (controlId) {
        case kCopy:
            return 10129;
        case kDelete:
            return 10088;
        case kUndo:
            return 10089;
        case kPaste:
            return 10130;
        case kClose:
            return 10459;
        default:
            return 0;
    }
}

CEditDlg::CEditDlg(PlayerControl& core, QWidget* parent) : MyDialog(kTemplateId, parent), core_(core) {
    setObjectName("CEditDlg");
    // Every list command leaves the dialog through sink_, which passes the id to the player's
    // ListCommand.
    sink_ = [this](int id) { core_.ListCommand(id); };
    setFixedSize(kW, kH);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);

    // The group box and the two kana radio buttons are placed and shown only when languageCode()
    // is 2. raise keeps the buttons above the group box, which covers the same area.
    if (languageCode() == 2) {
        if (QWidget* group = control(kGroup)) {
            group->setGeometry(14, 190, 285, 48);
            group->show();
        }
        if (QWidget* on = control(kKanaOn)) {
            on->move(48, 211);
            on->show();
            on->raise();
        }
        if (QWidget* off = control(kKanaOff)) {
            off->move(181, 211);
            off->show();
            off->raise();
        }
    }
    for (int i = 0; i < 13; ++i) frame_[i] = SkinBitmap(kFrameIds[i]);
    setUpButtons();
    // takeOverList must run before updateEditButtons, which reads the selection count from list_.
    takeOverList();
    setUpFind();  // the search field and the overview strip
    updateEditButtons();
    if (languageCode() == 2) {
        if (QRadioButton* on = radio(kKanaOn)) on->setChecked(kanaMode() == 1);
        if (QRadioButton* off = radio(kKanaOff)) off->setChecked(kanaMode() == 0);
    }
    for (int id : {kKanaOn, kKanaOff}) {
        if (QRadioButton* r = radio(id)) {
            // With auto-exclusivity off, Qt does not manage the pair as a group; switchKanaMode
            // sets both buttons' check states from the chosen mode.
            r->setAutoExclusive(false);
            connect(r, &QAbstractButton::clicked, this, [this, id] { command(id); });
        }
    }
    setUpAccelerators();
    // The filter is application-wide, so the destructor has to remove it again.
    qApp->installEventFilter(this);  // the context-menu key, before any widget sees it
}

CEditDlg::~CEditDlg() {
    qApp->removeEventFilter(this);
    // If the dialog was never closed through reject, the list is handed back here.
    if (!closed_) giveBackList();
}

SkinButton* CEditDlg::button(int id) const {
    return controlAs<SkinButton>(id);
}

QRadioButton* CEditDlg::radio(int id) const {
    return controlAs<QRadioButton>(id);
}

void CEditDlg::setUpButtons() {
    for (const ButtonPlace& place : kPlaces) {
        SkinButton* b = button(place.id);
        if (!b) {
            b = new SkinButton(this, place.id);
            b->setObjectName(QString("control%1").arg(place.id));
            b->resize(36, 28);
            addControl(place.id, b);
        }
        QString caption = b->text();
        ApplyNumberedImages(b, place.x, place.y);
        // The caption is cleared only when skin images were found, so a button without images
        // keeps its text.
        if (b->hasImages()) b->setText(QString());
        if (int tip = toolTipId(place.id)) {
            b->setToolTip(SkinString(tip));
            SetAccessibleText(b, tip);
        }
        b->installEventFilter(this);
        int id = place.id;
        connect(b, &QAbstractButton::clicked, this, [this, id] { command(id); });
    }
}

void CEditDlg::setUpAccelerators() {
    // Accelerator table 2; keys without a command here are consumed all the same.
    InstallAcceleratorTable2(this, [this](int id) { command(id); });
}

void CEditDlg::takeOverList() {
    list_ = core_.list();
    if (!list_) return;
    MyDropTarget* target = MyDropTarget::forList(core_);
    // The list is revoked from the drop target before reparenting and registered again afterwards;
    // giveBackList repeats this order on the way back.
    target->Revoke(list_);
    list_->setParent(this);
    target->Register(list_);
    list_->setGeometry(5, 51, 461, 130);
    list_->show();
    // Four sources refresh the buttons: drop-target changes, selection changes, model resets and
    // the player's editButtonsChanged.
    connect(target, &MyDropTarget::listChanged, this, &CEditDlg::updateEditButtons);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CEditDlg::updateEditButtons);
    connect(list_->model(), &QAbstractItemModel::modelReset, this, &CEditDlg::updateEditButtons);
    connect(&core_, &PlayerControl::editButtonsChanged, this, &CEditDlg::updateEditButtons);
}

void CEditDlg::giveBackList() {
    // closed_ is set first, even when there is no list, so neither reject nor the destructor
    // repeats the hand-back.
    closed_ = true;
    if (!list_) return;
    // Only this dialog's connections are cut; other receivers of the list's and the player's
    // signals stay connected.
    disconnect(list_->selectionModel(), nullptr, this, nullptr);
    disconnect(list_->model(), nullptr, this, nullptr);
    disconnect(&core_, &PlayerControl::editButtonsChanged, this, nullptr);
    list_->hide();
    MyDropTarget* target = MyDropTarget::forList(core_);
    if (target) {
        disconnect(target, nullptr, this, nullptr);
        target->Revoke(list_);
    }
    // The list returns to the main window at its geometry there and is left hidden.
    list_->setParent(core_.mainWindow());
    list_->setGeometry(0, 83, 390, 200);
    list_->hide();
    if (target) target->Register(list_);
}

void CEditDlg::updateEditButtons() {
    // Paste depends only on the clipboard and undo only on the undo store. Delete needs both a
    // current card root and the deleter's consent for this many selected tracks, so an empty root
    // keeps delete disabled whatever is selected.
    int selected = list_ ? list_->selectedCount() : 0;
    std::string root = core_.currentCardRoot();
    if (SkinButton* b = button(kCopy)) b->setEnabled(selected > 0);
    if (SkinButton* b = button(kPaste)) b->setEnabled(TrackClipboard::instance().count() > 0);
    if (SkinButton* b = button(kDelete))
        b->setEnabled(!root.empty() && TrackDeleter::instance().canDelete(root, selected));
    if (SkinButton* b = button(kUndo)) b->setEnabled(UndoStore::instance().available());
}

void CEditDlg::command(int id) {
    // A button id and its matching command id take the same branch, so clicks and accelerators
    // behave alike. Branches that break reach updateEditButtons; the kana, close and unknown cases
    // return without it.
    switch (id) {
        case kCopy:
        case 57634:
            sink_(57634);
            break;
        case kPaste:
        case 57637:
            // Paste with an empty clipboard returns before forwarding or refreshing the buttons.
            if (TrackClipboard::instance().count() == 0) return;
            sink_(57637);
            break;
        case kDelete:
        case 10264:
            // Delete with nothing selected forwards nothing but still refreshes the buttons.
            if (list_ && list_->selectedCount() > 0) sink_(10264);
            break;
        case kUndo:
        case 57643:
            sink_(57643);
            break;
        case 10272:
            if (list_) EditSelectedTitle(*list_, core_);
            break;
        case 10257:
            if (!list_) return;
            list_->selectAllRows();
            core_.RefreshSelectionInfo(true);
            break;
        case 10258:
            if (!list_) return;
            list_->invertSelection();
            core_.RefreshSelectionInfo(true);
            break;
        case kKanaOn:
        case 10295:
            if (languageCode() == 2) switchKanaMode(1);
            return;
        case kKanaOff:
        case 10296:
            if (languageCode() == 2) switchKanaMode(0);
            return;
        case kClose:
            reject();
            return;
        default:
            return;
    }
    updateEditButtons();
}

void CEditDlg::switchKanaMode(int mode) {
    setKanaMode(mode);
    if (QRadioButton* on = radio(kKanaOn)) on->setChecked(mode == 1);
    if (QRadioButton* off = radio(kKanaOff)) off->setChecked(mode == 0);
    if (!list_) return;
    // The selection is captured before the list reloads in the new mode and restored afterwards,
    // and then the player's selection info is refreshed.
    list_->snapshotSelection();
    core_.ReloadList();
    list_->restoreSelection();
    core_.RefreshSelectionInfo(true);
}

void CEditDlg::accept() {
    // Accepting only stops playback; the dialog stays open, and only reject closes it.
    core_.Stop(true);
}

void CEditDlg::reject() {
    // The hand-back, refresh and stop happen only on the first close; MyDialog::reject runs every
    // time.
    if (!closed_) {
        giveBackList();
        core_.RefreshSelectionInfo(true);
        core_.Stop(true);
    }
    MyDialog::reject();
}

void CEditDlg::keyPressEvent(QKeyEvent* event) {
    // Only Enter without modifiers accepts (the keypad flag is ignored). Shift+Enter, for example,
    // goes on to the base handler.
    if (isEnterKey(event->key()) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        accept();
        return;
    }
    MyDialog::keyPressEvent(event);
}

void CEditDlg::mouseMoveEvent(QMouseEvent* event) {
    QWidget* focus = QApplication::focusWidget();
    // Moving the mouse takes keyboard focus off any of this dialog's own skin buttons.
    if (auto* b = qobject_cast<SkinButton*>(focus); b && b->parentWidget() == this) b->clearFocus();
    MyDialog::mouseMoveEvent(event);
}

bool CEditDlg::openListMenuByKey() {
    if (!list_ || list_->selectedCount() == 0) return false;
    QWidget* target = QApplication::focusWidget();
    if (!target) return false;
    // When the list itself has focus, the right click goes to its viewport, where item views take
    // mouse events. The click lands 8 pixels in and 4 below the top of the first selected row.
    if (target == list_) target = list_->viewport();
    QRect first = list_->visualRect(list_->model()->index(list_->firstSelectedRow(), 0));
    SendRightClick(target, QPointF(8, first.top() + 4));
    return true;
}

bool CEditDlg::eventFilter(QObject* watched, QEvent* event) {
    // The search field gets the first pick of every event.
    if (findFieldKey(watched, event)) return true;
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Menu) {
        QWidget* focus = QApplication::focusWidget();
        // The Menu key acts only when the watched object is the focused widget in this window, so
        // it acts once rather than again as the key propagates to parents. Unhandled Menu presses
        // pass on.
        if (focus && focus->window() == this && watched == focus && openListMenuByKey())
            return true;
        return false;
    }
    auto* b = qobject_cast<SkinButton*>(watched);
    // Both press and release of Enter on a focused button of this window are turned into Space.
    if (b && b->window() == this &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter on a focused key presses it as Space does.
        if (isEnterKey(key->key()) && b->hasFocus()) {
            SendAsSpace(b, *key);
            return true;
        }
    }
    return MyDialog::eventFilter(watched, event);
}

void CEditDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int W = kW, H = kH;
    // A bitmap is looked up by its id in kFrameIds; an unknown id falls back to frame_[0].
    auto bitmap = [this](int id) -> const QPixmap& {
        for (int i = 0; i < 13; ++i)
            if (kFrameIds[i] == id) return frame_[i];
        return frame_[0];
    };
    auto draw = [&p](int x, int y, const QPixmap& pm) {
        if (!pm.isNull()) p.drawPixmap(x, y, pm);
    };
    p.fillRect(0, 0, W, H, QColor(168, 179, 230));
    QRect header(5, 5, W - 10, 39);
    p.fillRect(header, QColor(103, 122, 211));
    p.setPen(QColor(233, 236, 249));
    p.drawRect(header.adjusted(0, 0, -1, -1));
    // The edge bitmaps are tiled every 128 pixels and the corners are drawn over their ends.
    for (int y = 5; y < H - 5; y += 128) draw(0, y, bitmap(3031));
    for (int x = 5; x < W - 5; x += 128) draw(x, 0, bitmap(3035));
    for (int x = 5; x < W - 5; x += 128) draw(x, H - 5, bitmap(3029));
    for (int y = 5; y < H - 5; y += 128) draw(W - 5, y, bitmap(3033));
    draw(0, 0, bitmap(3032));
    draw(W - 5, 0, bitmap(3034));
    draw(0, H - 5, bitmap(3030));
    draw(W - 12, H - 12, bitmap(609));
    // The header's lower edge is tiled from x = 8, with the last tile pulled back to end at W - 5.
    // With W = 471, tiles start at 8, 136 and 264; the next, at 392, would pass 466, so it is
    // drawn at 338 instead.
    for (int x = 8; x < W - 5; x += 128) draw(x + 128 > W - 5 ? W - 133 : x, 44, bitmap(3037));
    draw(5, 44, bitmap(3036));
    draw(W - 5, 44, bitmap(3038));
    draw(W - 5, 8, bitmap(3039));
    draw(W - 5, 5, bitmap(3040));
}

}  // namespace pd
