/*
 * Tests the player's sharing paths: exporting selected tracks to a folder or to one file, packing
 * them into a QKX package, handing a package to a mail program, turning dragged rows into WAV
 * files, and recording a new track or a reply package. Most tests build a PlayerFixture holding
 * three tracks, select rows in its TrackListCtrl, and then call the share functions on the
 * fixture's core. Results are checked on disk and through the fixture's record of shown messages,
 * where each failure or confirmation adds exactly one entry. ExportTargetFor is tested on its own,
 * with a table of typed names.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <sys/stat.h>

#include <cstdlib>

#include "codecs/SpeechSignal.h"
#include "gui/dialogs/MyDropTarget.h"
#include "gui/dialogs/RecordDialog.h"
#include "gui/dialogs/ShareActions.h"
#include "gui/player/PlayerFixture.h"
#include "gui/views/TrackDragFiles.h"
#include "operations/PackageReader.h"
#include "platform/Paths.h"
#include "platform/sound/FakeCapture.h"

namespace pd {
namespace {

using test::PlayerFixture;

// Exported names start with a three-digit number that follows the row order. For example, row 0
// becomes "001 Morning" and row 2 becomes "003 Evening".
std::vector<test::TrackSpec> threeTracks() {
    return {{"Morning", 3000}, {"Noon", 2000}, {"Evening", 1000}};
}

// Every row is cleared first, so a selection from an earlier step never carries into the next one.
void selectOnly(TrackListCtrl& list, std::vector<int> rows) {
    for (int r = 0; r < list.rowCount(); ++r) list.setRowSelected(r, false);
    for (int r : rows) list.setRowSelected(r, true);
}

TEST(ShareWindows, TheListMenuOffersSharingForASelectionAndExportsAndPacksIt) {
    PlayerFixture f(threeTracks());
    auto& list = f.list();
    // With no rows selected, export, package and send are all disabled; selecting rows 0 and 2
    // enables all three.
    selectOnly(list, {});
    for (int id : {TrackListCtrl::kExportCommand, TrackListCtrl::kPackageCommand,
                   TrackListCtrl::kSendCommand})
        EXPECT_FALSE(list.commandEnabled(id)) << id;
    selectOnly(list, {0, 2});
    for (int id : {TrackListCtrl::kExportCommand, TrackListCtrl::kPackageCommand,
                   TrackListCtrl::kSendCommand})
        EXPECT_TRUE(list.commandEnabled(id)) << id;

    // Several tracks into a folder, one into a file whose extension names the format.
    const std::string out = f.dir() / "out/";
    CreateDirectoryPath(out);
    // With rows 0 and 2 selected and a folder as the target, one WAV per row is written under its
    // numbered name.
    ASSERT_TRUE(ExportSelection(f.core(), out));
    EXPECT_TRUE(IsRegularFile(out + "001 Morning.wav"));
    EXPECT_TRUE(IsRegularFile(out + "003 Evening.wav"));
    selectOnly(list, {1});
    ASSERT_TRUE(ExportSelection(f.core(), f.dir() / "noon.flac"));
    EXPECT_TRUE(IsRegularFile(f.dir() / "noon.flac"));
    const size_t before = f.messages().shown.size();
    // An "aac" extension is refused: the call returns false, one message is shown and no file is
    // created.
    EXPECT_FALSE(ExportSelection(f.core(), f.dir() / "noon.aac"));
    EXPECT_EQ(f.messages().shown.size(), before + 1);
    EXPECT_FALSE(PathExists(f.dir() / "noon.aac"));

    selectOnly(list, {2, 0});
    // Rows are passed as {2, 0}, out of order, and the package is still checked to read back as
    // valid.
    ASSERT_TRUE(PackageSelection(f.core(), f.dir() / "two.QKX"));
    EXPECT_EQ(PackageReader().test(f.dir() / "two.QKX"), PackageReader::Result::Ok);

    // Nothing chosen: a message, nothing made.
    selectOnly(list, {});
    EXPECT_FALSE(PackageSelection(f.core(), f.dir() / "none.QKX"));
    EXPECT_FALSE(PathExists(f.dir() / "none.QKX"));
}

// Sets an environment variable for the test's life.
class ScopedEnv {
public:
    // The previous value, if there was one, is saved so the destructor can put it back. If the
    // variable was unset, the destructor unsets it again. name_ keeps only the pointer, so the
    // name must outlive the object; string literals do.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old, had_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { had_ ? (void)::setenv(name_, old_.c_str(), 1) : (void)::unsetenv(name_); }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(ShareWindows, SendHandsThePackageToTheMailProgramOrSaysWhereItIs) {
    PlayerFixture f(threeTracks());
    selectOnly(f.list(), {0});
    const std::string bin = f.dir() / "bin/";
    const std::string home = f.dir() / "home/";
    CreateDirectoryPath(bin);
    CreateDirectoryPath(home);
    ScopedEnv homeEnv("HOME", home);
    {
        // No xdg-email on the path: the package lands in the home folder and a message names it.
        ScopedEnv path("PATH", bin);
        // PATH holds only the empty bin folder, so no xdg-email can be found.
        EXPECT_TRUE(MailCommand("x").empty());
        const size_t before = f.messages().shown.size();
        // With no mail program, the package is written into HOME under the selected track's title,
        // and one message is shown.
        RunShareCommand(kSendCommand, f.core(), nullptr);
        EXPECT_TRUE(IsRegularFile(home + "Morning.QKX"));
        ASSERT_EQ(f.messages().shown.size(), before + 1);
    }
    // A mail program that notes its arguments.
    const std::string log = f.dir() / "mail.log";
    test::writeFileBytes(bin + "xdg-email", [&] {
        std::string script = "#!/bin/sh\necho \"$@\" > '" + log + "'\n";
        return std::vector<unsigned char>(script.begin(), script.end());
    }());
    ::chmod((bin + "xdg-email").c_str(), 0755);
    ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
    RunShareCommand(kSendCommand, f.core(), nullptr);
    // The mail program can run after RunShareCommand returns, and the file may exist before echo
    // has written to it, so the test waits for the file and then for non-empty content.
    QTRY_VERIFY_WITH_TIMEOUT(IsRegularFile(log), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!test::readFileBytes(log).empty(), 5000);
    const auto bytes = test::readFileBytes(log);
    const std::string args(bytes.begin(), bytes.end());
    // rfind with position 0 checks for a prefix: the arguments must begin with "--attach "
    // followed by the private temporary root.
    ASSERT_EQ(args.rfind("--attach " + PrivateTempRoot(), 0), 0u) << args;
    // Drops the 9 characters of "--attach " and the newline that echo adds, which is 10 characters
    // in all. For example, an argument line of 30 characters leaves a 20-character path.
    const std::string attached = args.substr(9, args.size() - 10);
    // "/Morning.QKX" is 12 characters long, so the path must be longer than that and end with it.
    EXPECT_TRUE(attached.size() > 12 && attached.substr(attached.size() - 12) == "/Morning.QKX")
        << attached;
    EXPECT_EQ(PackageReader().test(attached), PackageReader::Result::Ok);
}

TEST(ShareWindows, DraggedTracksBecomeWavFilesOfOneDragAtATime) {
    PlayerFixture f(threeTracks());
    VoiceFolder* folder = f.core().currentFolder();
    ASSERT_NE(folder, nullptr);
    // Dragged rows are written as WAV files under the private temporary root. Each new drag
    // removes the files written by the previous one.
    const QList<QUrl> first = ExportTracksForDrag(*folder, {0, 1});
    ASSERT_EQ(first.size(), 2);
    EXPECT_TRUE(first[0].toLocalFile().endsWith("/001 Morning.wav"));
    EXPECT_TRUE(IsRegularFile(first[1].toLocalFile().toStdString()));
    EXPECT_EQ(first[0].toLocalFile().toStdString().rfind(PrivateTempRoot(), 0), 0u);
    const QList<QUrl> second = ExportTracksForDrag(*folder, {2});
    ASSERT_EQ(second.size(), 1);
    EXPECT_FALSE(PathExists(first[0].toLocalFile().toStdString()));  // the last drag's files
}

TEST(ShareWindows, ATrackDragMakesItsFilesOnlyWhenATargetAsksForThem) {
    PlayerFixture f(threeTracks());
    int stops = 0;
    // Rows 1 and 2 are dragged, and the callback counts how often it runs. The internal row format
    // is filled with 512 zero bytes. hasUrls is already true at this point, even though no files
    // exist yet.
    TrackDragData data(f.core().currentFolder(), {1, 2}, [&] { ++stops; });
    data.setData(TrackListCtrl::kDragFormat, QByteArray(512, '\0'));
    EXPECT_TRUE(data.hasUrls());
    EXPECT_TRUE(data.formats().contains("text/uri-list"));
    // Moving rows inside the window asks for no files.
    MyDropTarget target(f.core());
    // A drop target inside the window reads only the internal format, so no files are made and the
    // callback does not run.
    target.dragEnter(&data);
    target.dragOver(&data, QPoint(5, 5));
    target.dragLeave();
    EXPECT_FALSE(data.filesMade());
    EXPECT_EQ(stops, 0);
    // A file manager asks: the files appear, once.
    const QList<QUrl> urls = data.urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_TRUE(urls[0].toLocalFile().endsWith("/002 Noon.wav"));
    EXPECT_TRUE(IsRegularFile(urls[1].toLocalFile().toStdString()));
    EXPECT_TRUE(data.data("text/uri-list").startsWith("file://"));
    EXPECT_EQ(stops, 1);
}

TEST(ShareWindows, TheRecordWindowAddsTheRecordingWithItsTitleOrMakesAReplyPackage) {
    PlayerFixture f(threeTracks());
    {
        // The device goes away after 1.5 s of sound: the recording ends and is kept.
        RecordDialog dialog(f.core(), false, nullptr, [] {
            // The capture holds 1.5 s of sound at 8000 per second. The duration check below
            // expects exactly 1500 ms.
            return std::make_unique<FakeCapture>(test::speechLike(8000, 1.5), false, 12000);
        });
        EXPECT_EQ(dialog.codecBox()->currentText(), "G.726 SP");
        dialog.titleEdit()->setText("My answer");
        dialog.toggle();
        EXPECT_TRUE(dialog.recording());
        // toggle starts recording. Recording stops by itself when the capture ends, and the dialog
        // then counts as accepted.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.recording(), 10000);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // The new track is added as row 3, after the three fixture tracks.
    ASSERT_EQ(f.list().rowCount(), 4);
    VoiceFolder* folder = f.core().currentFolder();
    TrackInfo info;
    folder->readInfo(folder->numberAt(3), info);
    EXPECT_EQ(info.title1, "My answer");
    EXPECT_EQ(info.durationMs, 1500u);
    ASSERT_FALSE(f.messages().shown.empty());  // the lost device was told

    {
        // With true and a target path, the recording is written to that path as a reply package
        // and is not added to the store.
        RecordDialog dialog(f.core(), true, nullptr, [] {
            return std::make_unique<FakeCapture>(test::speechLike(8000, 1.0), false, 8000);
        }, QString::fromStdString(f.dir() / "reply.QKX"));
        dialog.toggle();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.recording(), 10000);
    }
    EXPECT_EQ(PackageReader().test(f.dir() / "reply.QKX"), PackageReader::Result::Ok);
    EXPECT_EQ(f.list().rowCount(), 4);  // a reply does not enter the store

    // No device: the message, nothing added, the window stays ready.
    RecordDialog dialog(f.core(), false, nullptr,
                        [] { return std::make_unique<FakeCapture>(std::vector<int16_t>{}, true); });
    const size_t before = f.messages().shown.size();
    // toggle fails: nothing is recording, exactly one message is shown and the list still has 4
    // rows.
    dialog.toggle();
    EXPECT_FALSE(dialog.recording());
    EXPECT_EQ(f.messages().shown.size(), before + 1);
    EXPECT_EQ(f.list().rowCount(), 4);
}

}  // namespace
}  // namespace pd

namespace pd {
namespace {

// Only a known extension in the last path component decides the format. "v1.2" in a folder name is
// ignored, "noon." gets ".mp3" added to become "noon..mp3", "mp3" overrides the chosen Wav, and
// "aac" is refused with an empty result.
TEST(ShareWindows, ExportNamesTakeTheChosenFormatWhenTheyHaveNoExtension) {
    struct Case {
        const char* typed;
        ExportFormat chosen;
        const char* written;  // "" refused
        ExportFormat format;
    } cases[] = {
        {"/t/noon", ExportFormat::Flac, "/t/noon.flac", ExportFormat::Flac},
        {"/t/noon.mp3", ExportFormat::Wav, "/t/noon.mp3", ExportFormat::Mp3},
        {"/t/Call from Dr. Smith", ExportFormat::Opus, "/t/Call from Dr. Smith.opus", ExportFormat::Opus},
        {"/t/v1.2/noon", ExportFormat::Wav, "/t/v1.2/noon.wav", ExportFormat::Wav},
        {"/t/noon.", ExportFormat::Mp3, "/t/noon..mp3", ExportFormat::Mp3},
        {"/t/noon.aac", ExportFormat::Wav, "", ExportFormat::Wav},
    };
    for (const Case& c : cases) {
        ExportFormat format = ExportFormat::Wav;
        EXPECT_EQ(ExportTargetFor(c.typed, c.chosen, format), c.written) << c.typed;
        // The format is compared only for accepted names; for a refused name its value is not
        // checked.
        if (*c.written) EXPECT_EQ(format, c.format) << c.typed;
    }
}

TEST(ShareWindows, SeveralTracksGoToAnyFormatAndAMessageSaysWhere) {
    PlayerFixture f(threeTracks());
    struct Case {
        std::vector<int> rows;
        std::string target;
        ExportFormat chosen;
        std::vector<std::string> made;
    };
    const std::string out = f.dir() / "out/";
    CreateDirectoryPath(out);
    // Several rows get numbered names inside the folder in the chosen format. A single row aimed
    // at "out/plain" becomes "plain.opus".
    const Case cases[] = {
        {{0, 2}, out, ExportFormat::Flac, {out + "001 Morning.flac", out + "003 Evening.flac"}},
        {{0, 1}, out, ExportFormat::Mp3, {out + "001 Morning.mp3", out + "002 Noon.mp3"}},
        {{1}, out + "plain", ExportFormat::Opus, {out + "plain.opus"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made.front());
        selectOnly(f.list(), c.rows);
        const size_t before = f.messages().shown.size();
        ASSERT_TRUE(ExportSelection(f.core(), c.target, c.chosen));
        for (const std::string& file : c.made) EXPECT_TRUE(IsRegularFile(file)) << file;
        ASSERT_EQ(f.messages().shown.size(), before + 1) << "one confirmation";
        const std::string& said = f.messages().shown.back().text;
        // The confirmation names how many tracks went out, for example "2", and names the file for
        // a single track or the folder for several.
        EXPECT_NE(said.find(std::to_string(c.rows.size())), std::string::npos) << said;
        EXPECT_NE(said.find(c.made.size() == 1 ? c.made[0] : out), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace pd
