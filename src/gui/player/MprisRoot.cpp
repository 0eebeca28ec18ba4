#include "gui/player/MprisRoot.h"

#include <QTimer>

namespace pd {

MprisRoot::MprisRoot(QObject* exported, std::function<void()> raise, std::function<void()> quit)
    : QDBusAbstractAdaptor(exported), raise_(std::move(raise)), quit_(std::move(quit)) {}

void MprisRoot::Raise() {
    if (raise_) raise_();
}

void MprisRoot::Quit() {
    // After the reply: the window's end leaves the modal loop that delivers this call.
    if (quit_) QTimer::singleShot(0, this, [this] { quit_(); });
}

}  // namespace pd
