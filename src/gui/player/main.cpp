#include <QApplication>

#include "gui/player/PlayerApp.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    pd::PlayerApp player;
    return player.run(arguments);
}
