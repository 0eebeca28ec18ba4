// The button images: the main window's twelve keys (by name, four states and the extra
// active and switched-on looks) and the numbered sets of the dialogs and the edit window.
#include "ArtKit.h"

namespace pd::art {
namespace {

struct NamedKey {
    const char* name;
    int w, h;
    Symbol symbol;
    bool onHeader;
};

const char kStateLetters[] = {'N', 'P', 'F', 'G'};
const Key kStates[] = {Key::Normal, Key::Pressed, Key::Focused, Key::Disabled};

qreal radiusFor(int h) {
    return h >= 40 ? 8 : h >= 30 ? 7 : 5;
}

// Numbered sets: b focused, b + 1 disabled, b + 2 normal, b + 3 pressed.
void saveNumbered(Output& out, int b, int w, int h, const Symbol& symbol) {
    const std::pair<int, Key> order[] = {
        {0, Key::Focused}, {1, Key::Disabled}, {2, Key::Normal}, {3, Key::Pressed}};
    for (auto [offset, state] : order)
        out.save(QString("bitmaps/%1").arg(b + offset),
                 KeyImage(w, h, state, radiusFor(h), symbol));
}

}  // namespace

void RenderButtons(Output& out) {
    auto speaker = [](QPainter& p, const QRectF& r, const QColor& c) {
        sym::Speaker(p, r, c, false);
    };
    auto muted = [](QPainter& p, const QRectF& r, const QColor& c) { sym::Speaker(p, r, c, true); };
    const NamedKey keys[] = {
        {"PREV", 48, 44, sym::Prev, false},     {"REW", 48, 44, sym::Rewind, false},
        {"PLAY", 64, 44, sym::Play, false},     {"FF", 48, 44, sym::FastForward, false},
        {"NEXT", 48, 44, sym::Next, false},     {"STOP", 76, 34, sym::Stop, false},
        {"PAUSE", 76, 34, sym::Pause, false},   {"MUTE", 36, 34, speaker, false},
        {"VOLDOWN", 32, 34, sym::Minus, false}, {"VOLUP", 32, 34, sym::Plus, false},
        {"MIN", 24, 18, sym::Minimise, true},   {"CLOSE", 24, 18, sym::Close, true},
    };
    for (const NamedKey& k : keys) {
        for (int i = 0; i < 4; ++i) {
            out.save(QString("bitmaps/IDB_S_%1_%2").arg(k.name).arg(kStateLetters[i]),
                     KeyImage(k.w, k.h, kStates[i], radiusFor(k.h), k.symbol, k.onHeader));
        }
    }
    // Playing (play) and paused (pause): the key lit amber; muted: the speaker crossed out.
    out.save("bitmaps/IDB_S_PLAY_R", KeyImage(64, 44, Key::Active, radiusFor(44), sym::Play));
    out.save("bitmaps/IDB_S_PAUSE_R", KeyImage(76, 34, Key::Active, radiusFor(34), sym::Pause));
    out.save("bitmaps/IDB_S_MUTE_S", KeyImage(36, 34, Key::Switched, radiusFor(34), muted));

    // Message box, package dialogs and progress: labelled keys.
    const int kDialogW = 82, kDialogH = 24;
    saveNumbered(out, 1136, kDialogW, kDialogH, sym::Label("OK"));
    saveNumbered(out, 2017, kDialogW, kDialogH, sym::Label("Cancel"));
    saveNumbered(out, 2074, kDialogW, kDialogH, sym::Label("Abort"));
    saveNumbered(out, 2195, kDialogW, kDialogH, sym::Label("Retry"));
    saveNumbered(out, 2155, kDialogW, kDialogH, sym::Label("Ignore"));
    saveNumbered(out, 2507, kDialogW, kDialogH, sym::Label("Yes"));
    saveNumbered(out, 2167, kDialogW, kDialogH, sym::Label("No"));
    saveNumbered(out, 2183, kDialogW, kDialogH, sym::Label("Browse..."));

    // Edit window: control id n uses images n + 1 .. n + 4.
    saveNumbered(out, 1090 + 1, 36, 28, sym::Copy);
    saveNumbered(out, 1130 + 1, 36, 28, sym::Paste);
    saveNumbered(out, 1110 + 1, 36, 28, sym::Trash);
    saveNumbered(out, 1115 + 1, 36, 28, sym::Undo);
    saveNumbered(out, 2021 + 1, kDialogW, kDialogH, sym::Label("Close"));
    // Control 2580 is placed with the images of 2570: the package import key.
    saveNumbered(out, 2570 + 1, 36, 28, sym::Import);
}

}  // namespace pd::art
