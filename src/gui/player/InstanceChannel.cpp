/*
 * Links program instances over a Unix-domain stream socket. InstanceServer listens on a path and
 * writes its fixed answer line to each caller as soon as it accepts the connection. It then gives
 * the caller an InstanceCaller, which reads newline-ended lines and emits each one as the server's
 * lineReceived, until the peer hangs up or kCallerLimitMs runs out. The server side runs on the Qt
 * event loop through socket notifiers. AskInstance is the blocking client: it connects, sends its
 * lines and waits for one answer line, all within a single timeout.
 */
#include "gui/player/InstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

namespace pd {
namespace {

// Fails on an empty path or one too long for sun_path; the >= test and the memset keep room for a
// terminating zero byte.
bool addressOf(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || static_cast<size_t>(name.size()) >= sizeof address.sun_path) return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    return true;
}

// One caller on the running program's side: reads its lines until it hangs up.
class InstanceCaller : public QObject {
public:
    // As a child of the server, the caller is deleted with it; the single-shot timer uses this as
    // its context, so it is dropped if the caller goes first.
    InstanceCaller(int fd, InstanceServer* server) : QObject(server), fd_(fd), server_(server) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { readLines(); });
        QTimer::singleShot(InstanceServer::kCallerLimitMs, this, [this] { finish(); });
    }
    ~InstanceCaller() override {
        if (fd_ >= 0) ::close(fd_);
    }
    // The socket is non-blocking, so reading continues until EAGAIN; a read of 0 means the peer
    // has hung up.
    void readLines() {
        char chunk[4096];
        for (;;) {
            ssize_t got = ::read(fd_, chunk, sizeof chunk);
            if (got > 0) {
                buffer_.append(chunk, got);
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            // Complete lines are handed on before the socket closes; bytes after the last newline
            // are never delivered.
            deliver();
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            finish();  // hung up (or failed): the lines it sent have been handed on
            return;
        }
    }

private:
    void deliver() {
        qsizetype end;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            // trimmed strips a trailing carriage return and spaces; an empty line is still
            // emitted.
            const QByteArray line = buffer_.left(end).trimmed();
            buffer_.remove(0, end + 1);
            emit server_->lineReceived(line);
        }
    }
    void finish() {
        // Both the time limit and a hang-up reach this point, so the guard makes the close and
        // deleteLater happen once.
        if (fd_ < 0) return;
        notifier_->setEnabled(false);
        ::close(fd_);
        fd_ = -1;
        deleteLater();
    }

    int fd_;
    InstanceServer* server_;
    QSocketNotifier* notifier_;
    QByteArray buffer_;
};

}  // namespace

InstanceServer::InstanceServer(QByteArray answer, QObject* parent)
    : QObject(parent), answer_(std::move(answer)) {
    // The client stops reading at the first newline, so the answer must end with one.
    if (!answer_.endsWith('\n')) answer_ += '\n';
}

InstanceServer::~InstanceServer() {
    // Only a server that is listening removes the socket file at its own path.
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(QFile::encodeName(path_).constData());
    }
}

bool InstanceServer::listen(const QString& path) {
    sockaddr_un address;
    if (fd_ >= 0 || !addressOf(path, address)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    ::unlink(address.sun_path);
    // The socket file is limited to its owner; up to 16 callers can wait to be accepted.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, S_IRUSR | S_IWUSR | S_IXUSR) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InstanceServer::acceptCallers);
    return true;
}

void InstanceServer::acceptCallers() {
    int fd;
    // Accepts until the non-blocking listener reports EAGAIN, so one notification takes every
    // waiting caller.
    while ((fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
        // A line this short always fits into a new connection's empty buffer.
        [[maybe_unused]] ssize_t put = ::send(fd, answer_.constData(), answer_.size(), MSG_NOSIGNAL);
        auto* caller = new InstanceCaller(fd, this);
        emit called();
        // Reads at once, because the caller may have sent its lines before the notifier was
        // watching.
        caller->readLines();
    }
}

QString AskInstance(const QString& path, int timeoutMs, const QList<QByteArray>& lines) {
    sockaddr_un address;
    if (!addressOf(path, address)) return QString();
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return QString();
    QElapsedTimer clock;
    clock.start();
    // A full queue of waiting callers (EAGAIN) is tried again; anything else means nobody.
    while (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if ((errno != EAGAIN && errno != EINTR) || clock.elapsed() >= timeoutMs) {
            ::close(fd);
            return QString();
        }
        // Retries every 20 ms until the timeout, which covers the whole call, not each step.
        QThread::msleep(20);
    }
    QByteArray out;
    for (const QByteArray& line : lines) out += line + '\n';
    const char* data = out.constData();
    qsizetype left = out.size();
    // Loops over partial sends; on an error it stops and still waits for an answer.
    while (left > 0) {
        ssize_t put = ::send(fd, data, static_cast<size_t>(left), MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        data += put;
        left -= put;
    }
    QByteArray in;
    while (!in.contains('\n')) {
        const qint64 remaining = timeoutMs - clock.elapsed();
        if (remaining <= 0) break;
        pollfd wait{fd, POLLIN, 0};
        int ready = ::poll(&wait, 1, static_cast<int>(remaining));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char chunk[256];
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        in.append(chunk, got);
    }
    ::close(fd);
    const qsizetype end = in.indexOf('\n');
    // An empty string when no complete line arrived; otherwise only the first line, decoded as
    // UTF-8 and trimmed.
    return end < 0 ? QString() : QString::fromUtf8(in.left(end)).trimmed();
}

}  // namespace pd
