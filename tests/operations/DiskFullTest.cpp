// Operations on a filling disk: no track is ever lost or damaged, an undo point covers only
// what was really deleted, a restore that fails keeps the undo, and each failure says which
// place is full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "OperationsFixture.h"
#include "WriteFaults.h"
#include "platform/TempFolders.h"
#include "operations/TrackClipboard.h"
#include "operations/TrackDeleter.h"
#include "operations/TrackSelection.h"
#include "operations/UndoStore.h"
#include "platform/Paths.h"
#include "storage/StoreChecker.h"
#include "storage/VoiceCard.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

using Tree = std::map<std::string, std::vector<unsigned char>>;

struct FaultCase {
    const char* name;
    bool inRestore;      // the card fills up during the undo, else the working folder during
                         // the backups of the deletion
    const char* filter;  // the files the fault counts (empty: all)
    std::vector<std::string> deleted;  // titles gone after the deletion
    const char* message;               // the one message of the failure
};

// Deleting positions 2 and 4 of "T 01".."T 05" takes MOB004, then MOB002.
const FaultCase kCases[] = {
    {"first backup copy fails (a management file)", false, "", {}, "full: %1"},
    {"first voice file backup fails", false, "MOB004", {}, "full: %1"},
    {"backup of the second track fails", false, "MOB002", {"T 04"}, "full: %1"},
    {"restore fails", true, "", {"T 02", "T 04"}, "not put back: %1"},
};

class DeleteUndoFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DeleteUndoFault, NoTrackIsLostOrDamaged) {
    const FaultCase& c = GetParam();
    test::ScopedPorts ports;
    ports.messages.defaultAnswer = IdYes;
    ports.strings.set(10900, "full: %1");
    ports.strings.set(10901, "not put back: %1");
    test::FakeVolume volume;
    test::TempDir store;
    test::writeAdpcmFolder(store.path(), 1, 5, "T");
    VoiceCard card;
    card.scan(store.path());
    UndoStore& undo = UndoStore::instance();
    undo.clear();
    const Tree before = test::treeFiles(store.path());
    auto titlesLeft = [&] {
        std::vector<std::string> out;
        VoiceFolder& folder = *card.folderAt(0);
        folder.reload();
        for (int p = 0; p < folder.trackCount(); ++p) {
            TrackInfo info;
            folder.readInfo(folder.numberAt(p), info);
            out.push_back(info.title1);
        }
        return out;
    };

    if (!c.inRestore)
        test::WriteFaults::arm(PrivateTempRoot(), 1, test::WriteFaults::Mode::DiskFull, c.filter);
    ASSERT_EQ(TrackDeleter::instance().deleteTracks(ListSelection(card.folderAt(0), {1, 3}),
                                                    store.path(), nullptr),
              1);
    test::WriteFaults::disarm();
    std::vector<std::string> expected;
    for (const char* t : {"T 01", "T 02", "T 03", "T 04", "T 05"})
        if (std::find(c.deleted.begin(), c.deleted.end(), t) == c.deleted.end())
            expected.push_back(t);
    EXPECT_EQ(titlesLeft(), expected);
    EXPECT_TRUE(checkCard(store.path()).empty());
    // Every track still listed has its voice file byte for byte.
    const Tree afterDelete = test::treeFiles(store.path());
    for (const auto& [path, bytes] : afterDelete)
        if (path.find("MOB") != std::string::npos) EXPECT_EQ(bytes, before.at(path)) << path;

    if (c.deleted.empty()) {
        EXPECT_EQ(afterDelete, before);
        EXPECT_EQ(undo.kind(), UndoStore::kNone) << "nothing deleted, nothing to undo";
        EXPECT_FALSE(PathExists(TrackDeleter::instance().backupRoot()));
        ASSERT_EQ(ports.messages.shown.size(), 2u);  // the question, then the failure
        EXPECT_EQ(ports.messages.shown[1].text, "full: " + TrackDeleter::instance().deleteRoot());
        return;
    }
    ASSERT_EQ(undo.kind(), UndoStore::kDeletion);
    ports.messages.shown.clear();
    if (c.inRestore) {
        test::WriteFaults::arm(store.path(), 1, test::WriteFaults::Mode::DiskFull, c.filter);
        EXPECT_EQ(undo.undo(&card), UndoStore::kNone);
        test::WriteFaults::disarm();
        EXPECT_EQ(test::treeFiles(store.path()), afterDelete) << "a failed restore changes nothing";
        EXPECT_EQ(undo.kind(), UndoStore::kDeletion) << "the undo point stays";
        ASSERT_EQ(ports.messages.texts().size(), 1u);
        EXPECT_EQ(ports.messages.texts()[0],
                  "not put back: \"T 02\" (SD_VC001/MOB002.VM1)\nMSG10040");
        ports.messages.shown.clear();
    }
    // The undo (again, after the space was freed) brings every file back as it was.
    EXPECT_EQ(undo.undo(&card), UndoStore::kDeletion);
    EXPECT_TRUE(ports.messages.shown.empty());
    EXPECT_EQ(test::treeFiles(store.path()), before);
    EXPECT_EQ(undo.kind(), UndoStore::kNone);
}

INSTANTIATE_TEST_SUITE_P(Table, DeleteUndoFault, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// A paste on a filling card: refused, the store as it was, and one message naming the full
// place. (The safety copy of the management files is kept in memory, so a full working folder
// no longer stands in a paste's way.)
TEST(PasteOnAFullDisk, RefusedWithOneMessageNamingThePlace) {
    struct Case {
        const char* name;
        bool workingFolder;  // else the card
        const char* filter;
    } cases[] = {
        {"voice file on the card", false, "MOB"},
        {"track file on the card", false, "SD_VOICE.TKM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedPorts ports;
        ports.strings.set(10900, "full: %1");
        test::FakeVolume volume;
        test::TempDir source, store;
        test::writeAdpcmFolder(source.path(), 1, 2, "From");
        test::writeAdpcmFolder(store.path(), 1, 2, "Kept");
        VoiceCard from, to;
        from.scan(source.path());
        to.scan(store.path());
        ASSERT_EQ(TrackClipboard::instance().copy(ListSelection(from.folderAt(0), {0}), from,
                                                  *from.folderAt(0)),
                  1);
        const Tree before = test::treeFiles(store.path());
        test::WriteFaults::arm(c.workingFolder ? PrivateTempRoot() : store.path(), 1,
                               test::WriteFaults::Mode::DiskFull, c.filter);
        EXPECT_EQ(TrackClipboard::instance().paste(to, *to.folderAt(0), nullptr), 0);
        test::WriteFaults::disarm();
        EXPECT_EQ(test::treeFiles(store.path()), before);
        EXPECT_EQ(ports.messages.texts(),
                  std::vector<std::string>{c.workingFolder ? "full: " + CopyWorkFolder()
                                                           : std::string("MSG10040")});
    }
}

// A restore never writes over a voice object file that is in the folder: that track is live.
// A live file with other bytes than the backup's belongs to another track (one recorded under
// the deleted track's number): the folder is refused rather than given records that would
// describe that track's audio as the deleted one's.
TEST(UndoRestore, NeverWritesOverALiveVoiceFile) {
    test::ScopedPorts ports;
    test::TempDir store, backup;
    std::string folder = test::writeAdpcmFolder(store.path(), 1, 2, "Live");
    CreateDirectoryPath(backup.path() + "SD_VC001");
    const Tree before = test::treeFiles(store.path());
    test::writeFileBytes(backup.path() + "SD_VC001/MOB001.VM1",
                         test::readFileBytes(folder + "/MOB001.VM1"));
    EXPECT_EQ(UndoStore::instance().restore(store.path(), backup.path()), 1) << "the same bytes";
    EXPECT_EQ(test::treeFiles(store.path()), before);
    test::writeFileBytes(backup.path() + "SD_VC001/MOB001.VM1", {1, 2, 3});
    EXPECT_EQ(UndoStore::instance().restore(store.path(), backup.path()), 0);
    EXPECT_EQ(test::treeFiles(store.path()), before);
    ASSERT_FALSE(ports.messages.texts().empty());
    EXPECT_EQ(ports.messages.texts().back().rfind("MSG10901", 0), 0u) << "not put back";
}

}  // namespace
}  // namespace pd
