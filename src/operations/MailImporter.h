#pragma once
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "operations/PackageReader.h"

namespace pd {

class ProgressPort;
class VoiceCard;
class VoiceFolder;
struct TrackHolder;

// Imports voice packages (.QKX: a ZIP archive holding QX2MAIL/ or QR3MAIL/ with an SD-Voice
// tree) into a voice folder, holding the store's lock (StoreWriteScope) for the whole import.
// The package's directory decides what is unpacked: QR3MAIL/ when the package has one, else
// QX2MAIL/, and in it only the lowest-numbered voice folder SD_VOICE/SD_VCnnn (names in any
// case), which is the one imported; no other entry is ever written. Before a byte is written
// the entries to unpack must fit in the working folder's free space (else 20017). Each import
// unpacks into a fresh folder of its own, "<unpack root><pid>-XXXXXX" (mkdtemp), removed after
// the import whatever its outcome; the unpack root goes when it is empty. A folder that could
// not be removed then is never read again: the next import, and the importer's making and
// ending (the program's start and end), remove the folders of this process but for a running
// import's and those of processes that no longer run. Every file of every
// track must be present and agree with its record (StoreChecker's checkTrack) before the first
// track is transferred; then all tracks go in play order through TrackTransfer's import batch
// (title 10464, message 10465).
// The import's commit clears the undo point of its store (UndoStore listens to every commit),
// so an undo never puts back management files from before the import.
//
// GUI use: the package dialog, a drop and the command line call importPackage with the
// player's current card and folder, then refill the track list. isPackageName plus
// testPackage decide whether a dropped or named file counts as a package (else 10320).
// Contract: user-interface thread only. The progress port is not owned and may be nullptr.
class MailImporter {
public:
    static MailImporter& instance();
    MailImporter();   // removes abandoned unpack folders (see above)
    ~MailImporter();  // the same, at the program's end

    // The name ends in ".QKX", ignoring case.
    static bool isPackageName(const std::string& path);
    // 1 when the file is a valid, safe package (PackageReader::test).
    int testPackage(const std::string& path) const;

    // Returns 1 when every track of the package arrived. 0, each with its reason and nothing
    // changed unless said: another program is changing the store (20001); the card is
    // write-protected (10044); the package file is missing (20014), a folder (20015) or not a
    // regular file (20016); the package is not valid or not safe, or its data are corrupt
    // (10393); it holds no entry at all (20013); it holds no voice folder (20010); its voice
    // folder holds no track (20011); a voice file was skipped as a link or encrypted (20012
    // with its name) or is missing (20018); a record disagrees with its file, or its
    // duration with the data (20019 with the file's name); the working folder lacks the
    // space (20017) or cannot be written (the system error); a track is refused, fails or the
    // user cancels (as the transfer batch says; tracks transferred so far stay).
    int importPackage(const std::string& path, VoiceCard& destinationCard,
                      VoiceFolder& destinationFolder, ProgressPort* progress);
    // Tracks that arrived in the last import.
    int lastImportCount() const { return lastCount_; }

    // The folder below which each import makes its own unpack folder.
    const std::string& unpackRoot() const { return unpackRoot_; }

    // The file last chosen in the package dialog (the dialog's starting point).
    const std::string& lastChosenFile() const { return lastChosen_; }
    void setLastChosenFile(const std::string& path) { lastChosen_ = path; }

    // The size limits of the packages accepted (tests lower them).
    void setLimits(PackageLimits limits) { limits_ = limits; }

private:
    void removeAbandonedUnpackFolders();
    // Reports why the package path cannot be read as a package file; true when it can.
    bool packageFileIsReadable(const std::string& path) const;
    int importFrom(const std::string& path, const std::string& folder, const char* tree,
                   const std::function<bool(const PackageEntry&)>& select,
                   const std::vector<std::string>& skippedFiles, VoiceCard& destinationCard,
                   TrackHolder& destination, ProgressPort* progress);

    std::string unpackRoot_;
    std::set<std::string> activeFolders_;  // unpack folders of the imports running now
    std::string lastChosen_;
    PackageLimits limits_;
    int lastCount_ = 0;
};

}  // namespace pd
