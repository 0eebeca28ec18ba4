#include <QApplication>

#include "gui/player/FontWarmUp.h"
#include "gui/player/PlayerApp.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Started once the application object is made: making it may change the environment
    // (the desktop's start-up notice), which the font configuration reads.
    pd::StartFontWarmUp();
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    pd::PlayerApp player;
    int status = player.run(arguments);
    pd::WaitForFontWarmUp();
    return status;
}
