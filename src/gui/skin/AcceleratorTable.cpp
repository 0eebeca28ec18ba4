/*
 * Holds one fixed list of key sequences, each paired with an integer command, and installs the
 * whole list on a window as shortcuts that report the command through a callback. Every window
 * that installs it shares the same list, and the callback decides which commands mean anything
 * there.
 */
#include "gui/skin/AcceleratorTable.h"

#include <QShortcut>
#include <QWidget>

namespace pd {

const std::vector<Accelerator>& AcceleratorTable2() {
    // Built on the first call and kept for the program's life; Alt+Backspace and Ctrl+Z send the
    // same command.
    static const std::vector<Accelerator> table = {
        {QKeySequence(Qt::Key_F4), 606},
        {QKeySequence(Qt::CTRL | Qt::Key_A), 10257},
        {QKeySequence(Qt::CTRL | Qt::Key_C), 57634},
        {QKeySequence(Qt::CTRL | Qt::Key_V), 57637},
        {QKeySequence(Qt::ALT | Qt::Key_Backspace), 57643},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), 57643},
        {QKeySequence(Qt::Key_F3), 3073},
        {QKeySequence(Qt::Key_Delete), 10264},
        {QKeySequence(Qt::CTRL | Qt::Key_N), 10267},
        {QKeySequence(Qt::CTRL | Qt::Key_L), 10270},
        {QKeySequence(Qt::Key_F2), 10272},
        {QKeySequence(Qt::CTRL | Qt::Key_U), 10276},
        {QKeySequence(Qt::CTRL | Qt::Key_K), 10295},
        {QKeySequence(Qt::CTRL | Qt::Key_J), 10296},
        {QKeySequence(Qt::Key_F5), 10297},
        {QKeySequence(Qt::SHIFT | Qt::Key_F10), 1075},
        {QKeySequence(Qt::Key_F9), 1070},
        {QKeySequence(Qt::Key_F11), 1080},
        // Listening: jumps, speed, skip silence, clear voice.
        {QKeySequence(Qt::Key_Left), 10480},
        {QKeySequence(Qt::Key_Right), 10481},
        {QKeySequence(Qt::Key_BracketRight), 10482},
        {QKeySequence(Qt::Key_BracketLeft), 10483},
        {QKeySequence(Qt::Key_Equal), 10484},
        {QKeySequence(Qt::CTRL | Qt::Key_S), 10485},
        {QKeySequence(Qt::CTRL | Qt::Key_E), 10486},
    };
    return table;
}

void InstallAcceleratorTable2(QWidget* window, const std::function<void(int)>& onCommand) {
    for (const Accelerator& a : AcceleratorTable2()) {
        auto* shortcut = new QShortcut(a.key, window);
        shortcut->setContext(Qt::WindowShortcut);
        // onCommand is copied into each connection, so the caller's function may go away; with
        // window as the context, the connections end when the window is destroyed.
        QObject::connect(shortcut, &QShortcut::activated, window,
                         [onCommand, id = a.command] { onCommand(id); });
    }
}

}  // namespace pd
