// Two real player processes: a second start with a voice package hands it to the running
// player, which imports it into its store, and the second start ends at once.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <sys/stat.h>

#include <fstream>

#include "PlayerFixture.h"
#include "operations/TrackPackager.h"

namespace pd {
namespace {

// Each call scans the store with a fresh VoiceCard, so it sees what the running player has written
// to disk rather than any state held in memory. It returns -1 when the store has no first folder;
// that never equals an expected count, so the polling loop below keeps waiting until it times out.
int tracksIn(const std::string& root) {
    VoiceCard card;
    card.scan(root);
    VoiceFolder* folder = card.folderAt(0);
    return folder ? folder->trackCount() : -1;
}

// Each test gets its own temporary tree: a home folder, a runtime folder, the player's store and a
// source folder for the package. Both player processes share one environment that points into that
// tree.
class SecondStart : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureApp();
        for (const char* d : {"home", "run", "store", "source"})
            QDir().mkpath(QString::fromStdString(dir.path() + d));
        ::chmod((dir.path() + "run").c_str(), 0700);
        // The ALSA default device becomes a null sink, so neither process needs sound hardware.
        std::ofstream(dir.path() + "home/.asoundrc") << "pcm.!default { type null }\n";
        // The store starts with one track, which is the count the first case expects to stay
        // unchanged.
        test::WriteTracks(dir.path() + "store/", {{"Already here", 1000}});
        test::WriteTracks(dir.path() + "source/", {{"Handed one", 1000}, {"Handed two", 1000}});
        VoiceCard source;
        source.scan(dir.path() + "source/");
        std::string error;
        // The package carries the two source tracks, which is what takes the store from 1 to 3
        // tracks in the second case.
        ASSERT_TRUE(PackTracks(dir.path() + "source/", *source.folderAt(0), {1, 2}, package, &error))
            << error;
        // Offscreen rendering needs no display. The HOME and XDG paths keep settings and the
        // socket inside the temporary tree. Removing LC_ALL lets LANG take effect, and removing
        // the session bus address keeps both processes off the desktop bus.
        env = QProcessEnvironment::systemEnvironment();
        const QString base = QString::fromStdString(dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", base + "home");
        env.insert("XDG_CONFIG_HOME", base + "home/.config");
        env.insert("XDG_DATA_HOME", base + "home/.local/share");
        env.insert("XDG_RUNTIME_DIR", base + "run");
        env.insert("POCKETDECK_STORE", base + "store/");
        env.insert("LANG", "C.UTF-8");
        env.remove("LC_ALL");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
    }
    void TearDown() override {
        // Any player still running, for example after a failed assertion, is killed and given up
        // to 5 s to end so the next test starts clean.
        for (QProcess* p : {&first, &second})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }
    // Both processes get the same environment, so the second start looks in the same runtime
    // folder where the first one left its socket.
    void start(QProcess& p, const QStringList& arguments) {
        p.setProcessEnvironment(env);
        p.setProgram(QString(PD_BUILD_DIR) + "/pocketdeck");
        p.setArguments(arguments);
        p.start();
        ASSERT_TRUE(p.waitForStarted(10000)) << p.errorString().toStdString();
    }
    // The first player listens once its socket is in its working folder.
    bool listening() {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            QDir run(QString::fromStdString(dir.path() + "run/pocketdeck"));
            // QDir::System is needed because a socket is not a regular file; without it entryList
            // would never list the socket.
            if (!run.entryList({"*.socket"}, QDir::System | QDir::Files | QDir::Hidden).isEmpty())
                return true;
            // If the first player has exited there is nothing left to wait for, so this returns at
            // once instead of spending the full 20 s.
            if (first.state() == QProcess::NotRunning) return false;
            QTest::qWait(100);
        }
        return false;
    }

    test::TempDir dir;
    // The member is initialised after dir, since it is declared later, so dir.path() is already
    // valid here.
    std::string package = dir.path() + "handed.QKX";
    QProcessEnvironment env;
    QProcess first, second;
};

TEST_F(SecondStart, HandsItsPackagesToTheRunningPlayerWhichImportsThem) {
    struct Case {
        const char* what;
        QStringList arguments;
        int tracksAfter;
    };
    // Both cases run in order against the same first player, so the second case's count of 3
    // builds on the 1 track left by the first case.
    const Case cases[] = {
        {"no files: only brings the first to the front", {}, 1},
        {"a package: imported by the first", {QString::fromStdString(package)}, 3},
    };
    start(first, {});
    ASSERT_TRUE(listening()) << first.readAllStandardError().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(second, c.arguments);
        ASSERT_TRUE(second.waitForFinished(15000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        QElapsedTimer clock;
        clock.start();
        // The import happens inside the first player after the second one has already exited, so
        // the store is polled every 100 ms for up to 20 s.
        while (tracksIn(dir.path() + "store/") != c.tracksAfter && clock.elapsed() < 20000)
            QTest::qWait(100);
        EXPECT_EQ(tracksIn(dir.path() + "store/"), c.tracksAfter);
        EXPECT_EQ(first.state(), QProcess::Running) << "the first player runs on";
    }
}

}  // namespace
}  // namespace pd
