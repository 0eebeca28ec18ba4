#include <QApplication>

#include <future>
#include <memory>

#include "gui/player/PlayerApp.h"
#include "gui/player/StartUpWarmUp.h"
#include "platform/ResourceModule.h"

int main(int argc, char** argv) {
    // The resource module is read on a thread of its own while the application object
    // connects to the display. Its language is chosen here, from the environment as it is
    // before that object may change it.
    std::future<std::unique_ptr<pd::ResourceModule>> module =
        std::async(std::launch::async, [language = pd::EnvironmentModuleLanguage()] {
            return pd::LoadResourceModuleIn(language);
        });
    QApplication app(argc, argv);
    // Started once the application object is made: making it may change the environment
    // (the desktop's start-up notice), which the font configuration reads.
    pd::StartFontWarmUp();
    if (pd::SessionBusExpected()) pd::StartSessionBusWarmUp();
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    pd::PlayerApp player;
    int status = player.run(arguments, module.get());
    pd::WaitForFontWarmUp();
    pd::WaitForSessionBusWarmUp();
    return status;
}
