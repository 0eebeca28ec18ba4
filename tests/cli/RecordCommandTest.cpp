#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/WavFile.h"
#include "codecs/SpeechSignal.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "storage/StoreLock.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

std::string q(const std::string& word) { return test::shellQuoted(word); }
const std::string kTool = std::string(PD_BUILD_DIR) + "/pocketdeck-cli";

// The highest normalised correlation of source against recorded at any shift of recorded
// within +-maxShift samples (the sound server's start-up decides where the sound lands):
// coarse steps first, then around the best. Only the overlapping part counts.
double alignedCorrelation(const std::vector<int16_t>& source,
                          const std::vector<int16_t>& recorded, long maxShift) {
    auto at = [&](long shift) {
        double c = 0, e1 = 0, e2 = 0;
        for (long i = 0; i < static_cast<long>(source.size()); ++i) {
            const long j = i + shift;
            if (j < 0 || j >= static_cast<long>(recorded.size())) continue;
            const double s = source[i], r = recorded[j];
            c += s * r, e1 += s * s, e2 += r * r;
        }
        return c / std::sqrt(e1 * e2 + 1e-9);
    };
    long best = 0;
    double bestC = -2;
    for (long d = -maxShift; d <= maxShift; d += 4)
        if (double c = at(d); c > bestC) bestC = c, best = d;
    for (long d = best - 4; d <= best + 4; ++d) bestC = std::max(bestC, at(d));
    return bestC;
}

// The real path: ALSA "default" through the pulse plug-in into a private PulseAudio daemon
// whose default source is the monitor of the sink that a known speech file is played into.
TEST(RecordCommand, RecordsWhatTheSoundServerHearsIntoTheStoreAndIntoAPackage) {
    test::TempDir dir;
    const std::string store = dir / "store/";
    CreateDirectoryPath(store);
    const std::vector<int16_t> speech = test::speechLike(8000, 3.0, 11);
    ASSERT_TRUE(WriteWav(dir / "speech.wav", 8000, speech.data(), speech.size()));

    const std::string script =
        "(sleep 0.5; paplay " + q(dir / "speech.wav") + ") & " + kTool + " --store " + q(store) +
        " record --seconds 5 --title Reply; status=$?; wait; " + kTool + " --store " + q(store) +
        " record --seconds 1 -o " + q(dir / "reply.QKX") + " && exit $status";
    auto run = test::runCommand(std::string(PD_SOURCE_DIR) +
                                "/scripts/with-pulse-for-record sh -c " + q(script) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("recorded 5.0 s as track 1"), std::string::npos) << run.out;

    auto list = test::runCommand(kTool + " --store " + q(store) + " list --json");
    EXPECT_NE(list.out.find("\"codec\": \"G.726\", \"mode\": \"SP\", \"durationMs\": 5000, "
                            "\"title1\": \"Reply\""),
              std::string::npos)
        << list.out;
    ASSERT_EQ(test::runCommand(kTool + " --store " + q(store) + " export 1 " +
                               q(dir / "back.wav"))
                  .status,
              0);
    WavAudio back;
    ASSERT_TRUE(ReadWav(dir / "back.wav", back));
    EXPECT_GE(alignedCorrelation(speech, back.samples, 8000 * 2), 0.9);

    // The package holds one track of a second.
    const std::string other = dir / "other/";
    CreateDirectoryPath(other);
    ASSERT_EQ(test::runCommand(kTool + " --store " + q(other) + " import " +
                               q(dir / "reply.QKX"))
                  .status,
              0);
    list = test::runCommand(kTool + " --store " + q(other) + " list --json");
    EXPECT_NE(list.out.find("\"durationMs\": 1000"), std::string::npos) << list.out;
}

TEST(RecordCommand, WithoutACaptureDeviceSaysSoAndAddsNothing) {
    test::TempDir dir;
    auto run = test::runCommand(kTool + " --store " + q(dir.path()) +
                                " record --seconds 1 --device pd_no_such_device 2>&1");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("The sound device could not be used."), std::string::npos) << run.out;
    auto list = test::runCommand(kTool + " --store " + q(dir.path()) + " list --json");
    EXPECT_EQ(list.out.find("\"position\""), std::string::npos) << list.out;

    struct Case {
        const char* args;
        int status;
    } refused[] = {{"record --seconds 0", 2}, {"record --codec mp3", 2},
                   {"record --codec g726 --mode HQ", 2}, {"record --what", 2}};
    for (const auto& c : refused)
        EXPECT_EQ(test::runCommand(kTool + " --store " + q(dir.path()) + " " + c.args +
                                   " 2>/dev/null")
                      .status,
                  c.status)
            << c.args;
}

// The recording process is killed five seconds after its start (the sound server takes a
// second or two to deliver): `repair` turns what it had written into a track of at most
// that length, and the store is consistent.
TEST(RecordCommand, ARecordingKilledMidwayBecomesATrackAtRepair) {
    test::TempDir dir;
    const std::string store = dir / "store/";
    CreateDirectoryPath(store);
    const std::string cli = kTool + " --store " + q(store);
    const std::string script = cli + " record --title Interrupted >/dev/null 2>&1 & pid=$!; "
                               "sleep 5; kill -9 $pid; wait $pid; " + cli + " repair";
    auto run = test::runCommand(std::string(PD_SOURCE_DIR) +
                                "/scripts/with-pulse-for-record sh -c " + q(script) + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("SD_VC001: kept an interrupted recording ("), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("The store is consistent."), std::string::npos) << run.out;

    auto list = test::runCommand(cli + " list --json");
    const size_t at = list.out.find("\"durationMs\": ");
    ASSERT_NE(at, std::string::npos) << list.out;
    const long ms = std::atol(list.out.c_str() + at + 14);
    EXPECT_GE(ms, 1000) << list.out;  // synced once a second
    EXPECT_LE(ms, 5000) << list.out;
    EXPECT_NE(list.out.find("\"title1\": \"Interrupted\""), std::string::npos) << list.out;
    EXPECT_EQ(test::runCommand(cli + " repair").out, "The store is consistent.\n");
}

// Another program holds the store's lock. A recording into a package neither waits for it
// nor touches the store, even one the tool may not write (it runs as "nobody"); a recording
// into the store records all the same, and when the store is still locked at the end the
// recording waits in its spool for `repair`.
TEST(RecordCommand, RecordingLocksTheStoreOnlyToAddTheTrackAndNeverForAPackage) {
    char name[] = "/tmp/pd-record-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string top = std::string(name) + "/";
    const std::string store = top + "store/";
    const std::string work = top + "work/";
    CreateDirectoryPath(store);
    CreateDirectoryPath(work);
    test::writeSampleStore(store);
    test::runCommand("chmod -R a+rX,go-w " + q(top));
    ASSERT_EQ(::chown(work.c_str(), 65534, 65534), 0);
    const auto before = test::treeFiles(store);

    const int lock = ::open(StoreLock::lockFilePath(store).c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    auto asNobody = test::runCommand(
        "setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_RUNTIME_DIR=" + q(work) +
        " " + kTool + " --store " + q(store) + " record --seconds 1 --device null -o " +
        q(work + "reply.QKX") + " 2>&1");
    EXPECT_EQ(asNobody.status, 0) << asNobody.out;
    EXPECT_EQ(test::treeFiles(store), before);
    EXPECT_FALSE(PathExists(store + ".pocketdeck-recordings"));
    const std::string other = top + "other/";
    CreateDirectoryPath(other);
    auto imported = test::runCommand(kTool + " --store " + q(other) + " import " +
                                     q(work + "reply.QKX") + " && " + kTool + " --store " +
                                     q(other) + " list --json");
    EXPECT_NE(imported.out.find("\"durationMs\": 1000"), std::string::npos) << imported.out;

    auto locked = test::runCommand(kTool + " --store " + q(store) +
                                   " record --seconds 1 --device null --title Waiting 2>&1");
    EXPECT_EQ(locked.status, 1) << locked.out;
    EXPECT_NE(locked.out.find("`repair` stores it later"), std::string::npos) << locked.out;
    const auto voice = [&](const std::string& root) {
        auto files = test::treeFiles(root);
        std::erase_if(files, [](const auto& f) { return f.first.rfind("SD_VOICE/", 0) != 0; });
        return files;
    };
    auto voiceBefore = before;
    std::erase_if(voiceBefore,
                  [](const auto& f) { return f.first.rfind("SD_VOICE/", 0) != 0; });
    EXPECT_EQ(voice(store), voiceBefore) << "the voice folder is as it was";
    ::close(lock);

    auto repaired = test::runCommand(kTool + " --store " + q(store) + " repair");
    EXPECT_EQ(repaired.status, 0) << repaired.out;
    EXPECT_NE(repaired.out.find("kept an interrupted recording (1.0 s)"), std::string::npos)
        << repaired.out;
    auto list = test::runCommand(kTool + " --store " + q(store) + " list --json");
    EXPECT_NE(list.out.find("\"title1\": \"Waiting\""), std::string::npos) << list.out;
    removeTree(top);
}

}  // namespace
}  // namespace pd
