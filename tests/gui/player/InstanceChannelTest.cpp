// The channel between the running program and a second start, on a real Unix socket: the
// answer, the handed lines, nobody listening, and a socket file a crashed run left behind.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTest>
#include <cstring>
#include <future>

#include "gui/player/InstanceChannel.h"
#include "gui/player/PlayerFixture.h"

namespace pd::test {
namespace {

// Runs the asking side on a thread of its own while this thread's event loop serves.
QString AskWhileServing(const QString& path, const QList<QByteArray>& lines,
                        QList<QByteArray>* received = nullptr, int expectedLines = 0) {
    auto asked = std::async(std::launch::async, [&] { return AskInstance(path, 3000, lines); });
    QElapsedTimer clock;
    clock.start();
    while ((asked.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready ||
            (received && received->size() < expectedLines)) &&
           clock.elapsed() < 5000)
        QTest::qWait(5);
    return asked.get();
}

TEST(InstanceChannel, AnswersAndHandsOnEveryWholeLine) {
    EnsureApp();
    TempDir dir;
    const QString path = QString::fromStdString(dir / "instance.socket");
    InstanceServer server("QX2_Pocketdeck");
    ASSERT_TRUE(server.listen(path));
    struct stat info {};
    ASSERT_EQ(::stat(path.toUtf8().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << "only the user may connect";
    int calls = 0;
    QList<QByteArray> received;
    QObject::connect(&server, &InstanceServer::called, [&] { ++calls; });
    QObject::connect(&server, &InstanceServer::lineReceived,
                     [&](const QByteArray& line) { received << line; });

    EXPECT_EQ(AskWhileServing(path, {}), "QX2_Pocketdeck");
    const QByteArray longPath = "import\t/" + QByteArray(9000, 'x') + ".QKX";
    EXPECT_EQ(AskWhileServing(path, {"import\t/a b/one.QKX", longPath}, &received, 2),
              "QX2_Pocketdeck");
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0], "import\t/a b/one.QKX");
    EXPECT_EQ(received[1], longPath);  // longer than one read: put together again
}

TEST(InstanceChannel, NobodyListeningIsAnEmptyAnswerAtOnce) {
    EnsureApp();
    TempDir dir;
    const QString path = QString::fromStdString(dir / "instance.socket");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(AskInstance(path, 2000, {"import\t/x.QKX"}), "");
    {
        // A crashed run's socket file: nobody accepts on it any more.
        InstanceServer gone("QX2_Pocketdeck");
        ASSERT_TRUE(gone.listen(path));
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.toUtf8().constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_EQ(AskInstance(path, 2000, {}), "");
    EXPECT_LT(clock.elapsed(), 1500);
    // The next run replaces the stale file and answers.
    InstanceServer next("QX2_Pocketdeck");
    ASSERT_TRUE(next.listen(path));
    EXPECT_EQ(AskWhileServing(path, {}), "QX2_Pocketdeck");
}

}  // namespace
}  // namespace pd::test
