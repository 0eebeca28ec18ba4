#pragma once
#include <QDBusAbstractAdaptor>
#include <QStringList>
#include <functional>

namespace pd {

// The desktop's view of the program as a media player (interface org.mpris.MediaPlayer2 on
// the object /org/mpris/MediaPlayer2): its name, its desktop entry, and the two requests the
// desktop may make of the window, Raise and Quit.
// Threads: the user-interface thread (Qt D-Bus delivers calls there).
// Ownership: a child of the exported object; the callbacks are the window's and must stay
// valid while the object is exported.
class MprisRoot : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    MprisRoot(QObject* exported, std::function<void()> raise, std::function<void()> quit);

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Tavelle Pocketdeck"); }
    QString desktopEntry() const { return QStringLiteral("pocketdeck"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise();
    void Quit();

private:
    std::function<void()> raise_;
    std::function<void()> quit_;
};

}  // namespace pd
