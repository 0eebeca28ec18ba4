#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace pd {

// The channel between the running program and a second start: a Unix-domain stream socket at
// a path in the user's private working folder (the same wire as a QLocalServer's, so either
// side may be an older program).
// The running program's side (InstanceServer) answers every connection with its answer line
// at once and then reads the lines the caller sends until it hangs up (ten seconds at most: a
// caller that never hangs up is dropped). A second start's side is AskInstance.
// Threads: the user-interface thread (socket notifiers of its event loop).
// Failure: listen returns false (the socket could not be made); the program then runs without
// answering second starts, as before.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kCallerLimitMs = 10000;

    InstanceServer(QByteArray answer, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Replaces whatever socket file is at path (a crashed run's) and listens there; the file
    // is readable and writable by the user only.
    bool listen(const QString& path);

signals:
    // A caller connected and has been answered.
    void called();
    // A whole line a caller sent, without its line end.
    void lineReceived(const QByteArray& line);

private:
    void acceptCallers();

    QByteArray answer_;
    QString path_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

// Connects to the server at path, sends lines (each ended with '\n'), and returns the first
// line it answers without its line end; "" when nobody listens there or no answer comes in
// timeoutMs. The lines are in the server's socket before this returns.
// Threads: any; blocks for at most about timeoutMs.
QString AskInstance(const QString& path, int timeoutMs, const QList<QByteArray>& lines);

}  // namespace pd
