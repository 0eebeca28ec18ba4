#pragma once
#include <cstdint>
#include <functional>
#include <map>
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
// case), which is the one imported. Of that folder only its two management files (at most
// 2560 bytes and 999 records) are unpacked first; then only the voice files its tracks name
// (chains followed from first and middle files only), each refused before it is unpacked
// unless its declared size is exactly what its record gives. No other entry is ever written,
// and every file is created new in a fresh folder. Before a byte is written the entries to
// unpack must fit in the working folder's free space (else 20017). Each import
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
    // regular file (20016); the package is not a ZIP archive or its data are corrupt (10393);
    // an entry name leads outside the package (20040), it holds too many entries (20041), an
    // entry or the whole is too large (20042), an entry uses an unreadable compression method
    // (20043) (each with the entry's name or the limit); it holds no entry at all (20013); it
    // holds no voice folder (20010); its voice folder holds no track (20011) or no track file
    // (20045); a needed file is a link (20012), encrypted (20044) or missing (20018), each
    // with its name; a voice file's size disagrees with its record, or a record with its file
    // or its duration with the data (20019 with the file's name); a voice file's header names
    // another codec than its record (20046); the working folder lacks the space (20017) or
    // cannot be written (the system error); a track is refused, fails or the user cancels (as
    // the transfer batch says; tracks transferred so far stay).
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
    // files: the chosen voice folder's file entries by upper-case name.
    int importFrom(PackageReader& reader, const std::string& path, const std::string& folder,
                   const char* tree,
                   const std::map<std::string, const PackageEntry*>& files,
                   VoiceCard& destinationCard, TrackHolder& destination, ProgressPort* progress);
    // Unpacks just these entries into folder, each refused when declared above its cap;
    // reports why and returns false when the reader refuses or cannot write.
    bool unpackSome(PackageReader& reader, const std::string& path, const std::string& folder,
                    const std::map<const PackageEntry*, uint64_t>& caps);

    std::string unpackRoot_;
    std::set<std::string> activeFolders_;  // unpack folders of the imports running now
    std::string lastChosen_;
    PackageLimits limits_;
    int lastCount_ = 0;
};

}  // namespace pd
