/*
 * Tests that sound from a fake capture device, recorded by TrackRecorder into a RecordingSpool and
 * committed with CommitRecording, becomes a track in the card's first voice folder with its title,
 * date and length. They also check that budget limits end a recording but keep its audio, that a
 * refused start adds nothing, and that a cancelled FLAC export leaves no file. The fixture builds
 * a voice layout in a temporary directory and scans it. recordAll drives one recording from start
 * to commit, and decoded reads a committed track back through DecoderService.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio/DecoderService.h"
#include "audio/TrackExport.h"
#include "audio/VoiceCodec.h"
#include "codecs/SpeechSignal.h"
#include "operations/OperationsFixture.h"
#include "operations/PackageWriter.h"
#include "operations/RecordingRecovery.h"
#include "operations/RecordingSpool.h"
#include "operations/TrackExporter.h"
#include "operations/TrackRecorder.h"
#include "platform/Paths.h"
#include "platform/sound/FakeCapture.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

class Recording : public ::testing::Test {
protected:
    // root keeps its trailing slash, so later paths are built by plain concatenation such as root
    // + "SD_VOICE/". The ASSERT stops the test before any body dereferences a null folder.
    void SetUp() override {
        root = dir / "card/";
        ensureVoiceLayout(root);
        card.scan(root);
        folder = card.folderAt(0);
        ASSERT_NE(folder, nullptr);
    }
    // Records from capture until it ends by itself into a spool on the card and commits the
    // track; returns its MOB (audioBytes: the stored audio the recorder wrote).
    int recordAll(TrackRecorder& recorder, FakeCapture& capture, const RecordingBudget& budget,
                  uint64_t* audioBytes = nullptr) {
        // Every recordAll track gets this title and date, which the first test reads back as
        // title1 "Reply", year 2026 and minute 57.
        const TrackInfo info = RecordingInfo("Reply", {2026, 12, 15, 23, 57, 5});
        std::string error;
        // The spool is created as G.726 SP, the same codec and mode every test gives its
        // TrackRecorder.
        auto spool = RecordingSpool::create(root, folder->number(), CodecType::G726,
                                            RecordingMode::SP, info, &error);
        EXPECT_TRUE(spool) << error;
        // Returning 0 lets callers that ASSERT_GE(mob, 1) fail instead of using a null spool.
        if (!spool) return 0;
        EXPECT_TRUE(recorder.start(capture, budget, spool->path())) << recorder.error();
        while (recorder.running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        recorder.finish();
        // audioBytes is read only after finish(), so it counts everything the recorder stored.
        if (audioBytes) *audioBytes = recorder.audioBytes();
        return CommitRecording(*folder, root, *spool, info, recorder.durationMs());
    }
    std::vector<int16_t> decoded(int mob) {
        TrackHolder track{root, folder, mob, {}};
        folder->readInfo(mob, track.info);
        std::vector<int16_t> pcm;
        int rate = 0;
        EXPECT_TRUE(DecodeTrack(DecoderService::instance(), track, pcm, rate));
        return pcm;
    }
    // dir is declared before root and card because SetUp derives root from dir and scans card
    // there; folder points into card and is not owned.
    test::TempDir dir;
    test::FakeVolume volume;
    std::string root;
    VoiceCard card;
    VoiceFolder* folder = nullptr;
};

TEST_F(Recording, TheCapturedSoundBecomesTheLastTrackWithTitleDateAndLength) {
    const std::vector<int16_t> speech = test::speechLike(8000, 3.0);
    FakeCapture capture(speech);
    TrackRecorder recorder(CodecType::G726, RecordingMode::SP);
    RecordingBudget budget = RecordingBudgetFor(*folder, root);
    // With the limit equal to the 3 s of speech, the recording ends as Stopped and the stored
    // length is exactly 3000 ms.
    budget.maxMs = 3000;
    const int mob = recordAll(recorder, capture, budget);
    ASSERT_GE(mob, 1);
    EXPECT_EQ(capture.openedRate(), 8000);
    EXPECT_EQ(recorder.end(), RecordingEnd::Stopped);
    EXPECT_EQ(folder->trackCount(), 1);
    TrackInfo info;
    folder->readInfo(mob, info);
    EXPECT_EQ(info.durationMs, 3000u);
    EXPECT_EQ(info.title1, "Reply");
    EXPECT_EQ(info.year, 2026);
    EXPECT_EQ(info.minute, 57);
    double correlation = 0;
    // The decoded track is aligned to the input within 200 samples and must correlate at least 0.9
    // with it.
    test::bestLag(speech, decoded(mob), 200, &correlation);
    EXPECT_GE(correlation, 0.9);
}

TEST_F(Recording, LimitsStopTheRecordingAndKeepWhatWasRecorded) {
    const int frame = CodecBlockBytes(CodecType::G726, RecordingMode::SP);
    struct Case {
        const char* name;
        int files;
        uint64_t freeBytes;
        RecordingEnd end;
    } cases[] = {
        // One file: a G.726 track stops at 5040 frames (504 s).
        {"one file", 1, 1ull << 40, RecordingEnd::FolderFull},
        // Room for 50 frames beside the records and the reserve.
        {"free space", 999, 50ull * frame + 1024 + 64 * 1024, RecordingEnd::DiskFull},
    };
    for (const auto& c : cases) {
        FakeCapture capture(test::speechLike(8000, 2.0));
        TrackRecorder recorder(CodecType::G726, RecordingMode::SP);
        uint64_t kept = 0;
        // Each case budgets its file count and free bytes; kept receives the stored audio size.
        const int mob = recordAll(recorder, capture, {c.files, c.freeBytes, 0}, &kept);
        EXPECT_EQ(recorder.end(), c.end) << c.name;
        EXPECT_GE(mob, 1) << c.name;
        EXPECT_GT(kept, 0u);
        if (c.end == RecordingEnd::FolderFull) {
            // A folder-full stop may not exceed one file's worth of frames.
            EXPECT_LE(kept, size_t(frame) * kMaxG726FramesPerFile) << c.name;
        } else {
            // A disk-full stop must leave the same 1024 + 64 KiB that the case added above the 50
            // frames.
            EXPECT_LE(kept + 1024 + 64 * 1024, c.freeBytes) << c.name;
        }
        // Lower bounds show the recording ran nearly to its limit: within 10 frames of the file
        // maximum, or more than 45 of the 50 frames that fit.
        EXPECT_GT(kept, c.end == RecordingEnd::FolderFull
                                         ? size_t(frame) * (kMaxG726FramesPerFile - 10)
                                         : size_t(frame) * 45)
            << c.name;
        EXPECT_EQ(RecordingEndMessage(c.end), c.end == RecordingEnd::FolderFull ? 10333 : 10040);
    }
    // Both cases committed a track, so the folder holds two.
    EXPECT_EQ(folder->trackCount(), 2);
}

TEST_F(Recording, NoDeviceOrNoRoomAddsNothingAndALostDeviceKeepsTheRecording) {
    struct Case {
        const char* name;
        bool openFails;
        RecordingBudget budget;
        RecordingEnd end;
    } refused[] = {{"no device", true, {999, 1ull << 40, 0}, RecordingEnd::DeviceLost},
                   {"no file", false, {0, 1ull << 40, 0}, RecordingEnd::FolderFull},
                   {"no space", false, {999, 1000, 0}, RecordingEnd::DiskFull}};
    for (const auto& c : refused) {
        FakeCapture capture({}, c.openFails);
        TrackRecorder recorder(CodecType::G726, RecordingMode::SP);
        // Each start is refused at once: the device cannot open, no file is allowed, or only 1000
        // bytes are free. A refused start then reports its end, cannot be finished and has
        // captured nothing.
        EXPECT_FALSE(recorder.start(capture, c.budget, dir.path())) << c.name;
        EXPECT_EQ(recorder.end(), c.end) << c.name;
        EXPECT_FALSE(recorder.finish());
        EXPECT_FALSE(recorder.captured());
    }
    EXPECT_EQ(RecordingEndMessage(RecordingEnd::DeviceLost), 10416);
    EXPECT_EQ(folder->trackCount(), 0);

    FakeCapture lost(test::speechLike(8000, 2.0), false, 8000);
    TrackRecorder recorder(CodecType::G726, RecordingMode::SP);
    // The device is lost partway through the 2 s of speech; the recording still commits and keeps
    // 1000 ms.
    const int mob = recordAll(recorder, lost, {999, 1ull << 40, 0});
    EXPECT_EQ(recorder.end(), RecordingEnd::DeviceLost);
    ASSERT_GE(mob, 1);
    TrackInfo info;
    folder->readInfo(mob, info);
    EXPECT_EQ(info.durationMs, 1000u);
}

TEST_F(Recording, ACancelledExportLeavesNoFile) {
    FakeCapture capture(test::speechLike(8000, 20.0));
    TrackRecorder recorder(CodecType::G726, RecordingMode::SP);
    // The time limit of 20000 matches the 20 s of speech.
    const int mob = recordAll(recorder, capture, {999, 1ull << 40, 20000});
    ASSERT_GE(mob, 1);
    TrackHolder track{root, folder, mob, {}};
    folder->readInfo(mob, track.info);
    const std::string out = dir / "out/";
    CreateDirectoryPath(out);
    int asked = 0;
    std::string error;
    EXPECT_FALSE(ExportTrackToFile(DecoderService::instance(), track, out + "x.flac",
                                   ExportFormat::Flac, "t", &error, [&] { return ++asked > 2; }));
    EXPECT_EQ(error, "cancelled");
    DIR* d = ::opendir(out.c_str());
    int entries = 0;
    while (dirent* e = ::readdir(d)) entries += e->d_name[0] != '.' || e->d_name[1] == 'x';
    ::closedir(d);
    EXPECT_EQ(entries, 0) << "a partial file stayed";
    // The same path exports without a cancel callback, so the cancelled attempt left nothing in
    // the way.
    EXPECT_TRUE(ExportTrackToFile(DecoderService::instance(), track, out + "x.flac",
                                  ExportFormat::Flac, "t", &error));
}

}  // namespace
}  // namespace pd
