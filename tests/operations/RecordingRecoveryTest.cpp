#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/VoiceCodec.h"
#include "codecs/SpeechSignal.h"
#include "operations/OperationsFixture.h"
#include "operations/PackageWriter.h"
#include "operations/RecordingRecovery.h"
#include "operations/RecordingSpool.h"
#include "operations/TrackDeleter.h"
#include "operations/TrackOrder.h"
#include "operations/TrackRecorder.h"
#include "operations/TrackSelection.h"
#include "operations/UndoStore.h"
#include "platform/FileTree.h"
#include "operations/WriteFaults.h"
#include "platform/Paths.h"
#include "platform/sound/FakeCapture.h"
#include "platform/sound/SoundCapture.h"
#include "storage/StoreChecker.h"
#include "storage/StoreTransaction.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// A capture device at the pace of a real one: 100 ms of speech every 100 ms, for ever.
class PacedCapture : public SoundCapture {
public:
    bool open(int rate) override {
        rate_ = rate;
        speech_ = test::speechLike(rate, 1.0);
        return true;
    }
    long read(int16_t* samples, size_t count) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const size_t n = std::min(count, static_cast<size_t>(rate_ / 10));
        for (size_t i = 0; i < n; ++i) samples[i] = speech_[(at_ + i) % speech_.size()];
        at_ += n;
        return static_cast<long>(n);
    }
    void close() override {}

private:
    int rate_ = 8000;
    size_t at_ = 0;
    std::vector<int16_t> speech_;
};

class RecordingRecovery : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir / "card/";
        ensureVoiceLayout(root);
        card.scan(root);
        folder = card.folderAt(0);
        ASSERT_NE(folder, nullptr);
    }
    std::unique_ptr<RecordingSpool> newSpool(CodecType codec, RecordingMode mode,
                                             const std::string& title = "Call back") {
        std::string error;
        auto spool = RecordingSpool::create(root, folder->number(), codec, mode,
                                            RecordingInfo(title, {2026, 12, 16, 5, 30, 0}), &error);
        EXPECT_TRUE(spool) << error;
        return spool;
    }
    // Records samples into a fresh spool without committing; returns the spool.
    std::unique_ptr<RecordingSpool> recordInto(CodecType codec, RecordingMode mode, double seconds,
                                               TrackRecorder& recorder) {
        auto spool = newSpool(codec, mode);
        FakeCapture capture(test::speechLike(CodecSampleRate(codec, mode), seconds));
        RecordingBudget budget{999, 1ull << 40, static_cast<uint32_t>(seconds * 1000)};
        EXPECT_TRUE(recorder.start(capture, budget, spool->path())) << recorder.error();
        while (recorder.running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(recorder.finish()) << recorder.error();
        return spool;
    }
    std::vector<std::string> spools() {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(RecordingSpool::spoolRoot(root).c_str())) {
            while (dirent* e = ::readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            ::closedir(d);
        }
        return names;
    }
    test::ScopedPorts ports;
    test::TempDir dir;
    test::FakeVolume volume;
    std::string root;
    VoiceCard card;
    VoiceFolder* folder = nullptr;
};

// A recording process killed two seconds in: what it had written becomes a track of about
// that length at the next recovery, once; the store is consistent afterwards.
TEST_F(RecordingRecovery, AKilledRecordingBecomesATrackOfWhatWasRecorded) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string error;
        auto spool = RecordingSpool::create(root, 1, CodecType::G726, RecordingMode::SP,
                                            RecordingInfo("Killed", {2026, 12, 16, 5, 0, 0}), &error);
        PacedCapture capture;
        TrackRecorder recorder(CodecType::G726, RecordingMode::SP);
        if (!spool || !recorder.start(capture, {999, 1ull << 40, 0}, spool->path())) ::_exit(3);
        for (;;) ::pause();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    // While the recorder lives, its spool is not taken from it.
    EXPECT_TRUE(RecoverRecordings(root).empty());
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the recording did not start";

    const auto lines = RecoverRecordings(root);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("SD_VC001: kept an interrupted recording"), std::string::npos) << lines[0];
    folder->reload();
    ASSERT_EQ(folder->trackCount(), 1);
    TrackInfo info;
    folder->readInfo(folder->numberAt(0), info);
    EXPECT_EQ(info.title1, "Killed");
    EXPECT_EQ(info.hour, 5);
    // Synced once a second: at least one second, at most what was captured.
    EXPECT_GE(info.durationMs, 1000u);
    EXPECT_LE(info.durationMs, 2400u);
    EXPECT_TRUE(checkCard(root).empty()) << checkCard(root).front();
    EXPECT_TRUE(spools().empty());
    EXPECT_TRUE(RecoverRecordings(root).empty());
}

// What a power cut can leave in a spool, and what recovery makes of it.
TEST_F(RecordingRecovery, RecoveryKeepsWholeBlocksAndTidiesWhatHoldsNone) {
    const int frame = CodecBlockBytes(CodecType::G726, RecordingMode::SP);
    struct Case {
        const char* name;
        CodecType codec;
        RecordingMode mode;
        long bytes;        // the part file's size; -1: no part file
        int tracks;        // tracks in the folder afterwards
        uint32_t dataBytes;  // of the recovered track
    } cases[] = {
        {"G.726 cut inside a frame", CodecType::G726, RecordingMode::SP, 25L * frame + 100, 1,
         uint32_t(25 * frame)},
        {"ADPCM2 cut inside a block", CodecType::Adpcm2, RecordingMode::HQ, 512 + 10 * 512 + 7,
         1, 10 * 512},
        {"header only", CodecType::Adpcm2, RecordingMode::SP, 512, 0, 0},
        {"less than a frame", CodecType::G726, RecordingMode::LP, 100, 0, 0},
        {"no part yet", CodecType::G726, RecordingMode::SP, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto spool = newSpool(c.codec, c.mode, c.name);
        if (c.bytes >= 0) {
            std::vector<unsigned char> bytes(static_cast<size_t>(c.bytes), 0x55);
            if (c.codec != CodecType::G726) {
                const auto header = VoiceObjectHeader(c.codec, c.mode);
                std::copy(header.begin(), header.end(), bytes.begin());
            }
            test::writeFileBytes(spool->path() + "/part1.vm1", bytes);
        }
        spool.reset();  // the recorder is gone
        const int before = folder->trackCount();
        const auto lines = RecoverRecordings(root);
        EXPECT_EQ(lines.size(), 1u);
        folder->reload();
        EXPECT_EQ(folder->trackCount() - before, c.tracks);
        if (c.tracks) {
            TrackInfo info;
            folder->readInfo(folder->numberAt(folder->trackCount() - 1), info);
            EXPECT_EQ(info.dataBytes, c.dataBytes);
            EXPECT_EQ(info.title1, c.name);
            EXPECT_GT(info.durationMs, 0u);
        }
        EXPECT_TRUE(checkCard(root).empty()) << checkCard(root).front();
        EXPECT_TRUE(spools().empty());
    }
}

// A commit that finished before the process died is not stored a second time.
TEST_F(RecordingRecovery, ACommitThatFinishedIsNotStoredTwice) {
    TrackRecorder recorder(CodecType::G726, RecordingMode::SP);
    auto spool = recordInto(CodecType::G726, RecordingMode::SP, 2.0, recorder);
    // The spool as it was just before the commit removed it.
    const std::string keep = dir / "kept/";
    ASSERT_EQ(std::system(("cp -a " + test::shellQuoted(spool->path()) + " " +
                           test::shellQuoted(keep)).c_str()),
              0);
    ASSERT_GE(CommitRecording(*folder, root, *spool, spool->info(), recorder.durationMs()), 1);
    spool.reset();
    CreateDirectoryPath(RecordingSpool::spoolRoot(root));
    ASSERT_EQ(std::system(("cp -a " + test::shellQuoted(keep) + " " +
                           test::shellQuoted(RecordingSpool::spoolRoot(root) + "/1-again"))
                              .c_str()),
              0);
    const auto lines = RecoverRecordings(root);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("already stored as track 1"), std::string::npos) << lines[0];
    folder->reload();
    EXPECT_EQ(folder->trackCount(), 1);
    EXPECT_TRUE(spools().empty());
}

// A commit refused at any write into the voice folder (a full card, a failing card): either
// the track is whole (the playlist could still be rewritten in place) or, once the store's
// journal is settled, the folder is byte for byte as it was and the recording stays in its
// spool, which a later recovery stores. A
// G.726 LP recording of 510 s is a chain of two files. Each attempt starts from a copy of the
// same card.
TEST_F(RecordingRecovery, AFailedCommitLeavesTheFolderAsItWasAndKeepsTheRecording) {
    test::writeAdpcmFolder(root, 1, 2);
    folder->reload();
    {
        TrackRecorder recorder(CodecType::G726, RecordingMode::LP);
        auto spool = recordInto(CodecType::G726, RecordingMode::LP, 510.0, recorder);
        ASSERT_EQ(spool->parts().size(), 2u);
    }
    const std::string pristine = dir / "pristine";
    const std::string work = dir / "work/";
    auto copyCard = [&](const std::string& from, const std::string& to) {
        test::runCommand("rm -rf " + test::shellQuoted(to));
        ASSERT_EQ(test::runCommand("cp -a " + test::shellQuoted(from) + " " + test::shellQuoted(to))
                      .status,
                  0);
    };
    copyCard(root, pristine);
    const auto before = test::treeFiles(root + "SD_VOICE/");
    const TrackInfo info = RecordingInfo("Long", {2026, 12, 16, 6, 0, 0});
    // Commits the work card's spool with the file layer armed; the commit's result.
    auto commitOnCopy = [&](int failAt, test::WriteFaults::Mode mode) {
        copyCard(pristine, work);
        VoiceCard card;
        card.scan(work);
        std::string error;
        auto spool = RecordingSpool::adopt(
            RecordingSpool::spoolRoot(work) + "/" + spools().front(), &error);
        EXPECT_TRUE(spool) << error;
        if (!spool) return -1;
        test::WriteFaults::arm(voiceFolderPath(work, 1), failAt, mode);
        const int mob = CommitRecording(*card.folderAt(0), work, *spool, info, 0);
        test::WriteFaults::disarm();
        return mob;
    };
    ASSERT_GE(commitOnCopy(0, test::WriteFaults::Mode::Count), 1);
    const int operations = test::WriteFaults::counted();
    ASSERT_GE(operations, 4) << "records and playlist of two files";

    // Every single operation refused in turn, then a card that is full from the start.
    int refusedTracks = 0;
    for (int failAt = 1; failAt <= operations + 1; ++failAt) {
        const bool full = failAt > operations;
        SCOPED_TRACE(full ? std::string("full card") : "fault at operation " + std::to_string(failAt));
        const int mob = commitOnCopy(full ? 1 : failAt, full ? test::WriteFaults::Mode::DiskFull
                                                            : test::WriteFaults::Mode::Once);
        ASSERT_GT(test::WriteFaults::refused(), 0);
        if (mob > 0) {
            VoiceCard card;
            card.scan(work);
            EXPECT_EQ(card.folderAt(0)->partCount(mob), 2);
            EXPECT_TRUE(checkCard(work).empty()) << checkCard(work).front();
            continue;
        }
        ++refusedTracks;
        // A commit whose journal could not be closed is settled by the next transaction.
        { StoreTransaction next(work, {}, StoreTransaction::Stale::Reload); }
        VoiceCard card;
        card.scan(work);
        if (test::treeFiles(work + "SD_VOICE/") != before) {
            EXPECT_EQ(card.folderAt(0)->trackCount(), 3) << "neither as it was nor whole";
            EXPECT_TRUE(checkCard(work).empty()) << checkCard(work).front();
        }
        ASSERT_EQ(RecoverRecordings(work).size(), 1u) << "the recording was lost";
        card.folderAt(0)->reload();
        ASSERT_EQ(card.folderAt(0)->trackCount(), 3);
        const int stored = card.folderAt(0)->numberAt(2);
        EXPECT_EQ(card.folderAt(0)->partCount(stored), 2);
        TrackInfo kept;
        card.folderAt(0)->readInfo(stored, kept);
        EXPECT_NEAR(kept.durationMs, 510000, 200);
        EXPECT_TRUE(checkCard(work).empty()) << checkCard(work).front();
    }
    EXPECT_GT(refusedTracks, 0);
}

// An undo point made by a delete, a sort or a move, then a recording (after a delete it takes
// the deleted track's number): the recording's commit clears the undo point, so an undo
// changes nothing, byte for byte, and never writes over the recording.
TEST_F(RecordingRecovery, ARecordingAfterAnUndoableChangeLeavesNothingToUndo) {
    struct Case {
        const char* name;
        std::function<void(VoiceFolder&)> change;
        int recordedMob;  // 0: any
    } cases[] = {
        {"delete",
         [&](VoiceFolder& f) {
             ports.messages.scriptAnswers({IdYes});
             ASSERT_EQ(TrackDeleter::instance().deleteTracks(ListSelection(&f, {1}), root, nullptr), 1);
         },
         2},
        {"sort", [&](VoiceFolder& f) { ASSERT_EQ(sortTracks(f, root, SortColumn::Length, false), 1); }, 0},
        {"move", [&](VoiceFolder& f) { ASSERT_EQ(moveTracks(f, root, {0}, 3), 1); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        removeTree(root + "SD_VOICE");
        test::writeAdpcmFolder(root, 1, 3);
        card.scan(root);
        folder = card.folderAt(0);
        UndoStore::instance().clear();
        c.change(*folder);
        ASSERT_TRUE(UndoStore::instance().available());

        TrackRecorder recorder(CodecType::G726, RecordingMode::SP);
        auto spool = recordInto(CodecType::G726, RecordingMode::SP, 1.0, recorder);
        const int mob = CommitRecording(*folder, root, *spool, spool->info(), recorder.durationMs());
        ASSERT_GE(mob, 1);
        if (c.recordedMob) EXPECT_EQ(mob, c.recordedMob);
        const auto recorded = test::treeFiles(root + "SD_VOICE/");

        EXPECT_EQ(UndoStore::instance().undo(&card), UndoStore::kNone);
        EXPECT_EQ(test::treeFiles(root + "SD_VOICE/"), recorded);
        EXPECT_TRUE(checkCard(root).empty()) << checkCard(root).front();
    }
}

}  // namespace
}  // namespace pd
