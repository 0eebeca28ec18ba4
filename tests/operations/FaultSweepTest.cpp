/*
 * Runs each store-changing operation with writes refused or the process killed, then proves that
 * the store checks clean, keeps every earlier track with the same decoded sound, and holds no
 * temporary copies. Each attempt starts fresh: temporary store and scratch folders, a prepared
 * store, and snapshots of its tracks, decoded PCM and management files, all taken before
 * WriteFaults is armed. Arming comes just before the run and disarming just after, so the checks
 * that follow are never refused themselves. The first test refuses write k for k = 1, 2, … until a
 * run meets no refusal. The second first counts an operation's writes, then kills a forked child
 * at each of them and repairs the store.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "OperationsFixture.h"
#include "WriteFaults.h"
#include "audio/DecoderService.h"
#include "audio/TrackExport.h"
#include "operations/MailImporter.h"
#include "operations/TitleChange.h"
#include "operations/TrackClipboard.h"
#include "operations/TrackDeleter.h"
#include "operations/TrackSelection.h"
#include "operations/UndoStore.h"
#include "platform/Paths.h"
#include "platform/TempFolders.h"
#include "storage/StoreChecker.h"
#include "storage/StoreRepair.h"
#include "storage/VoiceCard.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

using Tracks = std::multimap<std::string, std::vector<unsigned char>>;

// One operation of the sweep: set up under the store, run with the faults armed.
struct Scenario {
    // Label used in the scoped trace that names the failing attempt.
    const char* name;
    // Chooses the root that WriteFaults::arm watches: PrivateTempRoot() when true, the temporary
    // store otherwise. This is how "import, unpacking" and "delete, backups" refuse writes in the
    // working area while their twins refuse them in the store.
    bool faultsInWorkingArea;  // else in the store
    // Prepares; returns what must survive (tracks) besides the store staying consistent.
    std::function<void(const std::string& store, const std::string& scratch)> prepare;
    // Nonzero counts as success, since a run with no refused write must give nonzero. A result of
    // 0 is a failure, and only then is managementUnchangedOnFailure checked.
    std::function<int(VoiceCard& card, const std::string& store, const std::string& scratch)> run;
    // The tracks that may go (deleted on purpose): their titles.
    std::vector<std::string> mayGo;
    // For a single-track copy that failed: the management files are byte for byte as before.
    bool managementUnchangedOnFailure = false;
};

// Fills the store with voice folder 1 holding three ADPCM tracks, whose titles the scenarios name
// as "SD_VC001/Kept 01" to "Kept 03". It also writes a sample store under scratch/sample/ and
// packs that store into scratch/mail.qkx as QX2MAIL/SD_VOICE/SD_VC001/.
void prepareStore(const std::string& store, const std::string& scratch) {
    test::writeAdpcmFolder(store, 1, 3, "Kept");
    CreateDirectoryPath(scratch + "sample");
    std::string sample = test::writeSampleStore(scratch + "sample/");
    test::PackageBuilder package;
    package.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", sample);
    package.write(scratch + "mail.qkx");
}

// Takes the snapshot by value, so the caller's copy is left intact. erase(key) drops every entry
// under that title, so two tracks sharing one title both go, and a title not present changes
// nothing.
Tracks withoutTitles(Tracks tracks, const std::vector<std::string>& titles) {
    for (const auto& t : titles) tracks.erase(t);
    return tracks;
}

// Every track of a card decoded: "SD_VCnnn/<first MOB number>" -> title and PCM.
using Sounds = std::map<std::string, std::pair<std::string, std::vector<int16_t>>>;

// Scans a new card at root and decodes every track of every folder. The result reflects what is on
// disk now, not what an earlier VoiceCard object holds.
Sounds cardSounds(const std::string& root) {
    Sounds sounds;
    DecoderService decoder;
    VoiceCard card;
    card.scan(root);
    for (int f = 0; f < card.folderCount(); ++f) {
        VoiceFolder* folder = card.folderAt(f);
        for (int p = 0; p < folder->trackCount(); ++p) {
            TrackHolder track;
            track.rootPath = root;
            track.folder = folder;
            track.mob = folder->numberAt(p);
            folder->readInfo(track.mob, track.info);
            std::vector<int16_t> pcm;
            int rate = 0;
            DecodeTrack(decoder, track, pcm, rate);
            char key[32];
            // For folder 1 and track number 5 the key is "SD_VC001/5", and 32 bytes leave room for
            // any int track number.
            std::snprintf(key, sizeof key, "SD_VC%03d/%d", folder->number(), track.mob);
            // The first 9 characters of the key are "SD_VC001/", so the stored title reads like
            // "SD_VC001/Kept 01", the same form the scenarios' mayGo lists use.
            sounds[key] = {std::string(key, 9) + track.info.title1, pcm};
        }
    }
    return sounds;
}

// Whether every track of before (but those titled in mayGo) still plays the same PCM under
// its number.
bool soundsKept(const Sounds& before, const Sounds& after, const std::vector<std::string>& mayGo) {
    // Only the PCM under the same folder and number key is compared, so a changed title alone
    // passes. Tracks present only in after are ignored.
    for (const auto& [key, track] : before) {
        if (std::find(mayGo.begin(), mayGo.end(), track.first) != mayGo.end()) continue;
        auto found = after.find(key);
        if (found == after.end() || found->second.second != track.second) return false;
    }
    return true;
}

// Temporary copies that an operation must not leave behind: the unpacked package and the
// files written beside others to be renamed over them.
std::vector<std::string> leftovers(const std::string& folder) {
    std::vector<std::string> found;
    // A folder that cannot be opened, such as one that does not exist, yields an empty list.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            std::string path = folder + "/" + name;
            // Recurses into subfolders. Directories themselves are never reported, only files
            // whose names isInterruptedWriteLeftover accepts.
            if (IsDirectory(path)) {
                auto more = leftovers(path);
                found.insert(found.end(), more.begin(), more.end());
            } else if (isInterruptedWriteLeftover(name)) {
                found.push_back(path);
            }
        }
        ::closedir(dir);
    }
    return found;
}

TEST(FaultSweep, RefusedWritesNeverBreakTheStoreOrLoseATrack) {
    // Scenarios whose mayGo is empty must keep every track that was there after prepare; the paste
    // scenario also sets managementUnchangedOnFailure.
    std::vector<Scenario> scenarios = {
        {"import", false, prepareStore,
         [](VoiceCard& card, const std::string&, const std::string& scratch) {
             return MailImporter::instance().importPackage(scratch + "mail.qkx", card,
                                                           *card.folderAt(0), nullptr);
         }},
        {"import into a folder with a deleted track's free record", false,
         [](const std::string& store, const std::string& scratch) {
             prepareStore(store, scratch);
             VoiceCard card;
             card.scan(store);
             // Deleting index 1 ("Kept 02") here, before the snapshots, leaves the folder with a
             // freed record for the import to meet. That track is not in before, so it is not
             // required to survive.
             TrackDeleter::instance().deleteTracks(ListSelection(card.folderAt(0), {1}), store,
                                                   nullptr);
         },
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
             // Copies index 1 of the sample folder, the three-file track, and the paste then
             // targets folder 0 of the store.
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
             // Indices 0 and 2 are the first and third tracks, which is why "Kept 01" and "Kept
             // 03" may go.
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
             // The snapshots follow this deletion, so the undo may restore tracks but must not
             // lose the one left; nothing may go.
             TrackDeleter::instance().deleteTracks(ListSelection(card.folderAt(0), {0, 1}), store,
                                                   nullptr);
         },
         [](VoiceCard& card, const std::string&, const std::string&) {
             return UndoStore::instance().undo(&card);
         }},
        {"title edit",
         false,
         prepareStore,
         [](VoiceCard& card, const std::string& store, const std::string&) {
             VoiceFolder& folder = *card.folderAt(0);
             // The retitled track loses the title "Kept 02" even on success, so that title is
             // listed in mayGo.
             return changeTitle(folder, store, folder.numberAt(1), "Renamed");
         },
         {"SD_VC001/Kept 02"}},
        {"title edit, undo point",
         true,
         prepareStore,
         [](VoiceCard& card, const std::string& store, const std::string&) {
             VoiceFolder& folder = *card.folderAt(0);
             return changeTitle(folder, store, folder.numberAt(1), "Renamed");
         },
         {"SD_VC001/Kept 02"}},
        {"undo of a title edit",
         false,
         [](const std::string& store, const std::string& scratch) {
             prepareStore(store, scratch);
             VoiceCard card;
             card.scan(store);
             VoiceFolder& folder = *card.folderAt(0);
             changeTitle(folder, store, folder.numberAt(1), "Renamed");
         },
         [](VoiceCard& card, const std::string&, const std::string&) {
             // A successful undo turns "Renamed" back into the old title, so "Renamed" is the
             // title that may go.
             return UndoStore::instance().undo(&card);
         },
         {"SD_VC001/Renamed"}},
    };
    // faultPoints counts attempts in which a write was refused. strayAfterRefusedDelete counts
    // those whose refused store deletion needed a repair.
    int faultPoints = 0;
    int strayAfterRefusedDelete = 0;
    // Left empty when PD_FAULT_FILTER is unset; it is handed to WriteFaults::arm unchanged.
    const char* filter = std::getenv("PD_FAULT_FILTER") ? std::getenv("PD_FAULT_FILTER") : "";
    for (const auto& scenario : scenarios) {
        for (auto mode : {test::WriteFaults::Mode::Once, test::WriteFaults::Mode::DiskFull}) {
            bool finished = false;
            // The loop ends at the first k with no refusal, which means k went past the
            // operation's last write. 300 bounds an operation that keeps writing.
            for (int k = 1; k <= 300 && !finished; ++k) {
                SCOPED_TRACE(
                    std::string(scenario.name) +
                    (mode == test::WriteFaults::Mode::Once ? ", one write" : ", disk full") +
                    " from write " + std::to_string(k));
                test::ScopedPorts ports;
                // Every question the operation asks is answered yes, so runs are not stopped by a
                // prompt.
                ports.messages.defaultAnswer = IdYes;
                test::FakeVolume volume;
                test::TempDir store, scratch;
                scenario.prepare(store.path(), scratch.path());
                VoiceCard card;
                card.scan(store.path());
                // All snapshots are read before arming, so faults never touch them. plm and tkm
                // keep folder 0's management files for the paste check.
                Tracks before = test::cardTracks(store.path());
                Sounds soundsBefore = cardSounds(store.path());
                std::string folder = card.folderAt(0)->folderPath();
                auto plm = test::readFileBytes(folder + "/SD_VOICE.PLM");
                auto tkm = test::readFileBytes(folder + "/SD_VOICE.TKM");

                test::WriteFaults::arm(
                    scenario.faultsInWorkingArea ? PrivateTempRoot() : store.path(), k, mode,
                    filter);
                int result = scenario.run(card, store.path(), scratch.path());
                // Disarmed right after the run, so the checker, repair and readers below write and
                // read freely.
                test::WriteFaults::disarm();
                // refused() is zero only when the operation never reached write k.
                finished = test::WriteFaults::refused() == 0;
                if (!finished) ++faultPoints;

                auto faults = checkCard(store.path());
                // This branch is taken only when the refused operation was a deletion inside the
                // store.
                if (!faults.empty() && !scenario.faultsInWorkingArea &&
                    test::WriteFaults::refusedOp() == test::WriteFaults::Op::Delete) {
                    // A voice object file whose deletion was refused stays behind unlisted (its
                    // track left the playlist as asked): the only fault, and repair's to take.
                    for (const auto& fault : faults)
                        EXPECT_NE(fault.find("VM1 is not in the playlist"), std::string::npos)
                            << fault;
                    // Repair must remove the stray file, and the recheck replaces faults, so the
                    // check below judges the repaired store.
                    repairCard(store.path());
                    faults = checkCard(store.path());
                    ++strayAfterRefusedDelete;
                }
                bool ok = faults.empty();
                EXPECT_TRUE(faults.empty()) << faults.front();
                Tracks after = test::cardTracks(store.path());
                // Every track of before except those titled in mayGo must still be present after.
                bool kept = test::holdsAll(after, withoutTitles(before, scenario.mayGo));
                EXPECT_TRUE(kept);
                ok = ok && kept;
                bool sameSound = soundsKept(soundsBefore, cardSounds(store.path()), scenario.mayGo);
                EXPECT_TRUE(sameSound) << "a track that was there no longer plays the same";
                ok = ok && sameSound;
                // A refused deletion in the working area may leave its file; anything else
                // must be cleaned up.
                if (!(scenario.faultsInWorkingArea &&
                      test::WriteFaults::refusedOp() == test::WriteFaults::Op::Delete)) {
                    auto left = leftovers(PrivateTempRoot());
                    auto inStore = leftovers(store.path());
                    left.insert(left.end(), inStore.begin(), inStore.end());
                    // Any unpack root that still exists counts as a leftover, whatever it holds.
                    if (IsDirectory(MailUnpackRoot())) left.push_back(MailUnpackRoot());
                    EXPECT_TRUE(left.empty()) << left.front();
                    ok = ok && left.empty();
                }
                // For the paste, a failed run (result 0) must leave the playlist and track files
                // of folder 0 byte for byte as they were.
                if (scenario.managementUnchangedOnFailure && result == 0) {
                    EXPECT_EQ(test::readFileBytes(folder + "/SD_VOICE.PLM"), plm);
                    EXPECT_EQ(test::readFileBytes(folder + "/SD_VOICE.TKM"), tkm);
                    ok = ok && test::readFileBytes(folder + "/SD_VOICE.PLM") == plm &&
                         test::readFileBytes(folder + "/SD_VOICE.TKM") == tkm;
                }
                // finished means the run met no refusal, so it must have succeeded.
                if (finished) {
                    EXPECT_NE(result, 0) << "without a refused write the operation succeeds";
                }
                // Leaves only the k loop, so the next mode and scenario still run.
                if (!ok) break;  // one clear report per scenario and mode
            }
        }
    }
    // Each refused operation is one fault point: a write, rename or deletion of one scenario.
    std::printf(
        "fault sweep: %d fault points covered (%d refused deletions left a file for repair)\n",
        faultPoints, strayAfterRefusedDelete);
    // Recorded as a test property, so the count appears in gtest's XML output.
    RecordProperty("fault_points", faultPoints);
    // Covers all scenarios and both modes together.
    EXPECT_GT(faultPoints, 100);
}

}  // namespace
}  // namespace pd

namespace pd {
namespace {

// An operation killed at every write, rename and deletion in the store (a crash or a pulled
// card): repair always brings the store back to a clean check with every earlier track
// playing as before (but those a deletion was taking away). Above all the import, whose
// input comes from elsewhere; a paste and a deletion as well.
TEST(KilledOperation, RepairRestoresTheStoreAtEveryKillPoint) {
    // Each operation scans its own card inside run, because the killed child and the parent's
    // later reruns need a fresh scan of the store.
    struct Killed {
        const char* name;
        std::function<int(const std::string& store, const std::string& scratch)> run;
        std::vector<std::string> mayGo;
    } operations[] = {
        {"import",
         [](const std::string& store, const std::string& scratch) {
             VoiceCard card;
             card.scan(store);
             return MailImporter::instance().importPackage(scratch + "mail.qkx", card,
                                                           *card.folderAt(0), nullptr);
         },
         {}},
        {"paste of a three-file track",
         [](const std::string& store, const std::string& scratch) {
             VoiceCard card, source;
             card.scan(store);
             source.scan(scratch + "sample/");
             TrackClipboard::instance().copy(ListSelection(source.folderAt(0), {1}), source,
                                             *source.folderAt(0));
             return TrackClipboard::instance().paste(card, *card.folderAt(0), nullptr);
         },
         {}},
        {"delete",
         [](const std::string& store, const std::string&) {
             VoiceCard card;
             card.scan(store);
             return TrackDeleter::instance().deleteTracks(ListSelection(card.folderAt(0), {0, 2}),
                                                          store, nullptr);
         },
         {"SD_VC001/Kept 01", "SD_VC001/Kept 03"}},
    };
    int killPoints = 0;
    for (const auto& operation : operations) {
        int count = 0;
        {
            test::ScopedPorts ports;
            ports.messages.defaultAnswer = IdYes;
            test::FakeVolume volume;
            test::TempDir store, scratch;
            prepareStore(store.path(), scratch.path());
            // A counting pass with k 0: the operation runs whole and must succeed (1) while
            // WriteFaults counts its writes, renames and deletions.
            test::WriteFaults::arm(store.path(), 0, test::WriteFaults::Mode::Count);
            ASSERT_EQ(operation.run(store.path(), scratch.path()), 1) << operation.name;
            test::WriteFaults::disarm();
            // Its store and scratch folders are discarded at the end of this block; the kill runs
            // below each build new ones.
            count = test::WriteFaults::counted();
        }
        // More than three operations guarantees several distinct kill points.
        ASSERT_GT(count, 3) << operation.name;

        for (int k = 1; k <= count; ++k) {
            SCOPED_TRACE(std::string(operation.name) + " killed before operation " +
                         std::to_string(k) + " of " + std::to_string(count));
            test::ScopedPorts ports;
            ports.messages.defaultAnswer = IdYes;
            test::FakeVolume volume;
            test::TempDir store, scratch;
            prepareStore(store.path(), scratch.path());
            Tracks before = test::cardTracks(store.path());
            Sounds soundsBefore = cardSounds(store.path());

            // Forking lets Kill end only the child. The parent keeps the store the child left
            // half-changed and repairs it.
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The child arms Kill at operation k and leaves through _exit, which runs no
                // destructors or atexit handlers.
                test::WriteFaults::arm(store.path(), k, test::WriteFaults::Mode::Kill);
                operation.run(store.path(), scratch.path());
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // A run that took fewer operations than counted finishes instead.
            if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
                // The child died at point k, as intended.
                ++killPoints;
            } else {
                // Otherwise the child must have reached _exit(0), having met fewer operations than
                // counted.
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }

            // Repair runs on whatever state the kill left, even when the child finished.
            repairCard(store.path());
            auto faults = checkCard(store.path());
            EXPECT_TRUE(faults.empty()) << faults.front();
            bool kept = test::holdsAll(test::cardTracks(store.path()),
                                       withoutTitles(before, operation.mayGo));
            EXPECT_TRUE(kept);
            bool sameSound = soundsKept(soundsBefore, cardSounds(store.path()), operation.mayGo);
            EXPECT_TRUE(sameSound);
            // After the first broken state, the remaining k are skipped for this operation.
            if (!faults.empty() || !kept || !sameSound) break;
            // Once repaired, the store takes the operation whole.
            if (k % 8 == 0) {
                EXPECT_EQ(operation.run(store.path(), scratch.path()), 1);
            }
        }
    }
    std::printf("killed operations: %d kill points covered\n", killPoints);
    RecordProperty("kill_points", killPoints);
}

}  // namespace
}  // namespace pd
