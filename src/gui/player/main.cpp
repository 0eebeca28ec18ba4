#include <QApplication>

#include "gui/player/FontWarmUp.h"
#include "gui/player/PlayerApp.h"

int main(int argc, char** argv) {
    pd::StartFontWarmUp();
    QApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    pd::PlayerApp player;
    int status = player.run(arguments);
    pd::WaitForFontWarmUp();
    return status;
}
