#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "OperationsFixture.h"
#include "WriteFaults.h"
#include "operations/MailImporter.h"
#include "operations/TrackClipboard.h"
#include "operations/TrackDeleter.h"
#include "operations/TrackSelection.h"
#include "operations/UndoStore.h"
#include "platform/Paths.h"
#include "storage/StoreChecker.h"
#include "storage/VoiceCard.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

using Tracks = std::multimap<std::string, std::vector<unsigned char>>;

// One operation of the sweep: set up under the store, run with the faults armed.
struct Scenario {
    const char* name;
    bool faultsInWorkingArea;  // else in the store
    // Prepares; returns what must survive (tracks) besides the store staying consistent.
    std::function<void(const std::string& store, const std::string& scratch)> prepare;
    std::function<int(VoiceCard& card, const std::string& store, const std::string& scratch)> run;
    // The tracks that may go (deleted on purpose): their titles.
    std::vector<std::string> mayGo;
    // For a single-track copy that failed: the management files are byte for byte as before.
    bool managementUnchangedOnFailure = false;
};

void prepareStore(const std::string& store, const std::string& scratch) {
    test::writeAdpcmFolder(store, 1, 3, "Kept");
    CreateDirectoryPath(scratch + "sample");
    std::string sample = test::writeSampleStore(scratch + "sample/");
    test::PackageBuilder package;
    package.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", sample);
    package.write(scratch + "mail.qkx");
}

Tracks withoutTitles(Tracks tracks, const std::vector<std::string>& titles) {
    for (const auto& t : titles) tracks.erase(t);
    return tracks;
}

TEST(FaultSweep, RefusedWritesNeverBreakTheStoreOrLoseATrack) {
    std::vector<Scenario> scenarios = {
        {"import", false, prepareStore,
         [](VoiceCard& card, const std::string&, const std::string& scratch) {
             return MailImporter::instance().importPackage(scratch + "mail.qkx", card,
                                                           *card.folderAt(0), nullptr);
         }},
        {"import, unpacking", true, prepareStore,
         [](VoiceCard& card, const std::string&, const std::string& scratch) {
             return MailImporter::instance().importPackage(scratch + "mail.qkx", card,
                                                           *card.folderAt(0), nullptr);
         }},
        {"paste of a three-file track",
         false,
         prepareStore,
         [](VoiceCard& card, const std::string&, const std::string& scratch) {
             VoiceCard source;  // the paste empties the clipboard before this goes
             source.scan(scratch + "sample/");
             TrackClipboard::instance().copy(ListSelection(source.folderAt(0), {1}), source,
                                             *source.folderAt(0));
             return TrackClipboard::instance().paste(card, *card.folderAt(0), nullptr);
         },
         {},
         true},
        {"delete",
         false,
         prepareStore,
         [](VoiceCard& card, const std::string& store, const std::string&) {
             return TrackDeleter::instance().deleteTracks(ListSelection(card.folderAt(0), {0, 2}),
                                                          store, nullptr);
         },
         {"SD_VC001/Kept 01", "SD_VC001/Kept 03"}},
        {"delete, backups",
         true,
         prepareStore,
         [](VoiceCard& card, const std::string& store, const std::string&) {
             return TrackDeleter::instance().deleteTracks(ListSelection(card.folderAt(0), {0, 2}),
                                                          store, nullptr);
         },
         {"SD_VC001/Kept 01", "SD_VC001/Kept 03"}},
        {"undo of a deletion", false,
         [](const std::string& store, const std::string& scratch) {
             prepareStore(store, scratch);
             VoiceCard card;
             card.scan(store);
             TrackDeleter::instance().deleteTracks(ListSelection(card.folderAt(0), {0, 1}), store,
                                                   nullptr);
         },
         [](VoiceCard& card, const std::string&, const std::string&) {
             return UndoStore::instance().undo(&card);
         }},
    };
    const char* filter = std::getenv("PD_FAULT_FILTER") ? std::getenv("PD_FAULT_FILTER") : "";
    for (const auto& scenario : scenarios) {
        for (auto mode : {test::WriteFaults::Mode::Once, test::WriteFaults::Mode::DiskFull}) {
            bool finished = false;
            for (int k = 1; k <= 300 && !finished; ++k) {
                SCOPED_TRACE(
                    std::string(scenario.name) +
                    (mode == test::WriteFaults::Mode::Once ? ", one write" : ", disk full") +
                    " from write " + std::to_string(k));
                test::ScopedPorts ports;
                ports.messages.defaultAnswer = IdYes;
                test::FakeVolume volume;
                test::TempDir store, scratch;
                scenario.prepare(store.path(), scratch.path());
                VoiceCard card;
                card.scan(store.path());
                Tracks before = test::cardTracks(store.path());
                std::string folder = card.folderAt(0)->folderPath();
                auto plm = test::readFileBytes(folder + "/SD_VOICE.PLM");
                auto tkm = test::readFileBytes(folder + "/SD_VOICE.TKM");

                test::WriteFaults::arm(
                    scenario.faultsInWorkingArea ? PrivateTempRoot() : store.path(), k, mode,
                    filter);
                int result = scenario.run(card, store.path(), scratch.path());
                test::WriteFaults::disarm();
                finished = test::WriteFaults::refused() == 0;

                auto faults = checkCard(store.path());
                bool ok = faults.empty();
                EXPECT_TRUE(faults.empty()) << faults.front();
                Tracks after = test::cardTracks(store.path());
                bool kept = test::holdsAll(after, withoutTitles(before, scenario.mayGo));
                EXPECT_TRUE(kept);
                ok = ok && kept;
                if (scenario.managementUnchangedOnFailure && result == 0) {
                    EXPECT_EQ(test::readFileBytes(folder + "/SD_VOICE.PLM"), plm);
                    EXPECT_EQ(test::readFileBytes(folder + "/SD_VOICE.TKM"), tkm);
                    ok = ok && test::readFileBytes(folder + "/SD_VOICE.PLM") == plm &&
                         test::readFileBytes(folder + "/SD_VOICE.TKM") == tkm;
                }
                if (finished) {
                    EXPECT_NE(result, 0) << "without a refused write the operation succeeds";
                }
                if (!ok) break;  // one clear report per scenario and mode
            }
        }
    }
}

}  // namespace
}  // namespace pd
