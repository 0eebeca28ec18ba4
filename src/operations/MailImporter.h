#pragma once
#include <string>

#include "operations/PackageReader.h"

namespace pd {

class ProgressPort;
class VoiceCard;
class VoiceFolder;

// Imports voice packages (.QKX: a ZIP archive holding QX2MAIL/ or QR3MAIL/ with an SD-Voice
// tree) into a voice folder. The package is tested and unpacked safely (PackageReader) into
// the private unpack root <root>QX2MAIL_EXT/, which is emptied before every unpack and removed
// after every import whatever its outcome. When the unpacked tree has QR3MAIL/ it is used,
// else QX2MAIL/; only the lowest-numbered voice folder of that tree is imported, all of its
// tracks in play order through TrackTransfer's import batch (title 10464, message 10465).
// The undo point is cleared before the first track is transferred, so an undo never puts back
// management files from before the import.
//
// GUI use: the package dialog, a drop and the command line call importPackage with the
// player's current card and folder, then refill the track list. isPackageName plus
// testPackage decide whether a dropped or named file counts as a package (else 10320).
// Contract: user-interface thread only. The progress port is not owned and may be nullptr.
class MailImporter {
public:
    static MailImporter& instance();
    MailImporter();  // empties the unpack root left by an earlier run

    // The name ends in ".QKX", ignoring case.
    static bool isPackageName(const std::string& path);
    // 1 when the file is a valid, safe package (PackageReader::test).
    int testPackage(const std::string& path) const;

    // Returns 1 when every track of the package arrived. 0 when: the card is write-protected
    // (10044); the package is not valid or not safe, or its data are corrupt (10393, nothing
    // changed); the unpack root cannot be written (the system error, nothing changed); the
    // package holds no voice folder (nothing imported, no message); a track is refused, fails
    // or the user cancels (as the transfer batch says; tracks transferred so far stay).
    int importPackage(const std::string& path, VoiceCard& destinationCard,
                      VoiceFolder& destinationFolder, ProgressPort* progress);
    // Tracks that arrived in the last import.
    int lastImportCount() const { return lastCount_; }

    const std::string& unpackRoot() const { return unpackRoot_; }
    std::string firstTreeRoot() const { return unpackRoot_ + "QX2MAIL/"; }
    std::string secondTreeRoot() const { return unpackRoot_ + "QR3MAIL/"; }

    // The file last chosen in the package dialog (the dialog's starting point).
    const std::string& lastChosenFile() const { return lastChosen_; }
    void setLastChosenFile(const std::string& path) { lastChosen_ = path; }

    // The size limits of the packages accepted (tests lower them).
    void setLimits(PackageLimits limits) { limits_ = limits; }

private:
    std::string unpackRoot_;
    std::string lastChosen_;
    PackageLimits limits_;
    int lastCount_ = 0;
};

}  // namespace pd
