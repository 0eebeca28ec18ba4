#pragma once
#include <string>
#include <vector>

#include "audio/SoundFileSink.h"

class QWidget;

namespace pd {

class PlayerControl;

// The sharing commands: the track list's menu (53) offers export (10530), save as voice
// package (10531) and send (10532) for the selected tracks; the main menu (6003) offers
// record a message (10533) and record a reply (10534).
//  - Export: one track to a file chosen in a file dialog, in the format its extension names or,
//    for a name without one, the format of the dialog's chosen file type (its extension is
//    added); several tracks into a chosen folder in a chosen format, named by position and
//    title. A short message then says how many tracks went where.
//  - Save as voice package: the tracks as they are (no re-encoding) into a chosen .QKX file.
//  - Send: the same package made in the private working folder and handed to the desktop's
//    mail program with `xdg-email --attach`; without xdg-email the package is made in the
//    user's documents folder instead and a message names it.
//  - Record: the record window (RecordDialog) on the current folder, or into a package.
// Playback stops first (the decoder is shared). Failures are shown through the message port.
// Contract: user-interface thread; dialogs run modally over parent.
constexpr int kExportCommand = 10530, kSavePackageCommand = 10531, kSendCommand = 10532,
              kRecordCommand = 10533, kRecordReplyCommand = 10534;

bool IsShareCommand(int id);
void RunShareCommand(int id, PlayerControl& core, QWidget* parent);

// The parts a test drives without file dialogs. Each returns false after showing why.
// Exports the selected rows' tracks: to file when one is selected, else into folder, and
// confirms with message 10741. chosen is the format of a file name without an extension and of
// the files made in a folder.
bool ExportSelection(PlayerControl& core, const std::string& fileOrFolder,
                     ExportFormat chosen = ExportFormat::Wav);
// The file an export of one track writes for the name typed and the format chosen: the name
// as it is when its extension names a format (format set to it); with the chosen format's
// extension added when it has none (what follows a last dot is no extension when it is empty,
// longer than 4 characters or holds anything but letters and digits, as in "Dr. Smith").
// Empty for an extension that names no export format.
std::string ExportTargetFor(const std::string& name, ExportFormat chosen, ExportFormat& format);
// A package of the selected rows' tracks at path.
bool PackageSelection(PlayerControl& core, const std::string& path);

// The mail program's command for an attachment: {"xdg-email", "--attach", path}; the
// program is looked up on PATH when run. Empty when xdg-email is not on PATH.
std::vector<std::string> MailCommand(const std::string& attachment);

}  // namespace pd
