/*
 * Runs the sharing commands on the track list's selection. Each command reads the current folder
 * and the selected play-order rows through chosenTracks. An empty selection ends the command with
 * message 10517. Otherwise the user is asked for a target in Qt dialogs, and the work is handed to
 * ExportSelection or PackageSelection, which read the selection again themselves. RunShareCommand
 * stops playback before it dispatches by id. Both record ids open the modal RecordDialog. Messages
 * are loaded by id, and their %1 and %2 placeholders are filled in by hand.
 */
#include "gui/dialogs/ShareActions.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/ErrorReport.h"
#include "base/MessagePort.h"
#include "base/Ports.h"
#include "gui/dialogs/RecordDialog.h"
#include "gui/views/PlayerControl.h"
#include "gui/views/TrackListCtrl.h"
#include "audio/TrackExport.h"
#include "operations/TrackExporter.h"
#include "operations/TrackPackager.h"
#include "platform/Paths.h"
#include "storage/VoiceFolder.h"

namespace pd {
namespace {

QString text(int id) { return QString::fromStdString(loadString(id)); }

// Only the first "%1" is replaced; a message without one is shown as loaded.
void showWithName(int id, const std::string& name) {
    std::string message = loadString(id);
    const size_t at = message.find("%1");
    if (at != std::string::npos) message.replace(at, 2, name);
    ReportText(message);
}

struct Chosen {
    VoiceFolder* folder = nullptr;
    std::vector<int> rows;  // play-order positions, 0-based
};

// Rows stay empty when there is no list or no current folder, so ensureSelection reports that
// nothing is chosen.
Chosen chosenTracks(PlayerControl& core) {
    Chosen c;
    TrackListCtrl* list = core.list();
    c.folder = core.currentFolder();
    if (list && c.folder) c.rows = list->selectedRowList();
    return c;
}

// numberAt maps a play-order row to the folder's track number. The info is read only for a number
// of 1 or more and otherwise stays default-constructed.
TrackHolder trackAt(PlayerControl& core, VoiceFolder* folder, int row) {
    TrackHolder track;
    track.rootPath = core.currentCardRoot();
    track.folder = folder;
    track.mob = folder->numberAt(row);
    if (track.mob >= 1) folder->readInfo(track.mob, track.info);
    return track;
}

// The package's default name: the first track's title, else "Voice message".
std::string packageName(PlayerControl& core, const Chosen& c) {
    // With no rows the title is empty, so the fallback name below is used.
    std::string title = c.rows.empty() ? std::string()
                                       : TrackTitleUtf8(trackAt(core, c.folder, c.rows[0]).info);
    std::string name = ExportFileName(1, title);  // "001 Title.wav": safe characters
    // The 4-character "001 " prefix and ".wav" suffix are cut away. For example, "001 Hello.wav"
    // (13 characters) becomes substr(4, 5) = "Hello". A result of 8 characters or fewer has
    // nothing between them and becomes "Voice message".
    name = name.size() > 8 ? name.substr(4, name.size() - 8) : std::string("Voice message");
    return name + ".QKX";
}

bool ensureSelection(const Chosen& c) {
    if (!c.rows.empty()) return true;
    messages().showMessage(loadString(10517), box::Ok | box::IconInformation);
    return false;
}

struct FormatChoice {
    ExportFormat format;
    const char* filter;
};
// The filters are built in this order, so the index of a filter string is also its index here.
constexpr FormatChoice kFormats[] = {{ExportFormat::Wav, "WAV (*.wav)"},
                                     {ExportFormat::Flac, "FLAC (*.flac)"},
                                     {ExportFormat::Opus, "Opus (*.opus *.ogg)"},
                                     {ExportFormat::Mp3, "MP3 (*.mp3)"}};

void exportCommand(PlayerControl& core, QWidget* parent) {
    Chosen c = chosenTracks(core);
    if (!ensureSelection(c)) return;
    QStringList filters;
    for (const auto& f : kFormats) filters << f.filter;
    // A single track gets a file dialog prefilled with its position (row + 1) and title as a WAV
    // name, with the WAV filter preselected.
    if (c.rows.size() == 1) {
        const TrackHolder track = trackAt(core, c.folder, c.rows[0]);
        const std::string name =
            ExportFileNameFor(c.rows[0] + 1, TrackTitleUtf8(track.info), ExportFormat::Wav);
        QString filter = filters.front();
        const QString target = QFileDialog::getSaveFileName(
            parent, text(10500), QDir::home().filePath(QString::fromStdString(name)),
            filters.join(";;"), &filter);
        if (target.isEmpty()) return;
        // indexOf gives -1 for a filter that is not in the list; clamping it to 0 selects WAV.
        ExportSelection(core, target.toStdString(), kFormats[std::max<qsizetype>(0, filters.indexOf(filter))].format);
        return;
    }
    // Several tracks: the format first, then the folder.
    bool ok = false;
    // Not editable and starting at item 0, so ok is true only for one of the listed filters.
    const QString filter =
        QInputDialog::getItem(parent, text(10500), text(10501), filters, 0, false, &ok);
    if (!ok) return;
    const QString folder = QFileDialog::getExistingDirectory(parent, text(10500), QDir::homePath());
    if (folder.isEmpty()) return;
    ExportSelection(core, folder.toStdString(), kFormats[std::max<qsizetype>(0, filters.indexOf(filter))].format);
}

void savePackageCommand(PlayerControl& core, QWidget* parent) {
    Chosen c = chosenTracks(core);
    if (!ensureSelection(c)) return;
    QString target = QFileDialog::getSaveFileName(
        parent, text(10503), QDir::home().filePath(QString::fromStdString(packageName(core, c))),
        text(10504));
    if (target.isEmpty()) return;
    // The check ignores case, so a typed ".qkx" is kept and not doubled.
    if (!target.endsWith(".QKX", Qt::CaseInsensitive)) target += ".QKX";
    PackageSelection(core, target.toStdString());
}

void sendCommand(PlayerControl& core) {
    Chosen c = chosenTracks(core);
    if (!ensureSelection(c)) return;
    const std::string name = packageName(core, c);
    // Called with just the name to find out whether xdg-email exists; the real command is built
    // later with the full path.
    if (MailCommand(name).empty()) {
        // No mail program: the package goes where the user finds it, and a message says where.
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Falls back to the home folder when there is no documents location or it does not exist.
        if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
        const std::string path = QDir(folder).filePath(QString::fromStdString(name)).toStdString();
        if (PackageSelection(core, path)) showWithName(10506, path);
        return;
    }
    // mkdtemp replaces the XXXXXX in place, so the string needs writable data. Each send gets a
    // new folder of its own, and this code does not remove it.
    std::string folder = PrivateTempRoot() + "send-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        showWithName(10505, "no working folder");
        return;
    }
    const std::string path = folder + "/" + name;
    // PackageSelection has already shown why it failed.
    if (!PackageSelection(core, path)) return;
    const std::vector<std::string> command = MailCommand(path);
    QStringList args;
    for (size_t i = 1; i < command.size(); ++i) args << QString::fromStdString(command[i]);
    // Detached, so the mail program outlives this call. If it cannot start, message 10506 tells
    // the user where the package was left.
    if (!QProcess::startDetached(QString::fromStdString(command[0]), args))
        showWithName(10506, path);
}

}  // namespace

// Relies on the five command ids being the consecutive numbers 10530 to 10534.
bool IsShareCommand(int id) { return id >= kExportCommand && id <= kRecordReplyCommand; }

void RunShareCommand(int id, PlayerControl& core, QWidget* parent) {
    // Playback is stopped before any dialog opens, whatever the id.
    core.Stop(true);
    switch (id) {
        case kExportCommand: exportCommand(core, parent); break;
        case kSavePackageCommand: savePackageCommand(core, parent); break;
        case kSendCommand: sendCommand(core); break;
        case kRecordCommand:
        case kRecordReplyCommand: {
            // The dialog lives on the stack and runs modally; it is destroyed once exec returns.
            RecordDialog dialog(core, id == kRecordReplyCommand, parent);
            dialog.exec();
            break;
        }
        default: break;
    }
}

// What follows the last dot counts as an extension only if the dot comes after the first character
// of the final path part, and the text is 1 to 4 letters or digits. For example, "Dr. Smith" has "
// Smith" after its dot (six characters, including a space), so with WAV chosen it becomes "Dr.
// Smith.wav". A leading dot, as in "/a/.x", is never an extension.
std::string ExportTargetFor(const std::string& name, ExportFormat chosen, ExportFormat& format) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    bool hasExtension = false;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) {
        const std::string ext = name.substr(dot + 1);
        hasExtension = !ext.empty() && ext.size() <= 4 &&
                       std::all_of(ext.begin(), ext.end(), [](unsigned char ch) { return std::isalnum(ch); });
    }
    if (!hasExtension) {
        format = chosen;
        return name + "." + ExportFormatExtension(chosen);
    }
    // An extension that is well formed but names no export format, such as "txt", yields an empty
    // string; the caller then shows message 10516.
    if (!ExportFormatFromPath(name, format)) return {};
    return name;
}

bool ExportSelection(PlayerControl& core, const std::string& fileOrFolder, ExportFormat chosen) {
    Chosen c = chosenTracks(core);
    if (!ensureSelection(c)) return false;
    core.Stop(true);
    // A single row written to an existing folder is exported into that folder under a numbered
    // name, like several rows.
    const bool oneFile = c.rows.size() == 1 && !IsDirectory(fileOrFolder);
    ExportFormat format = chosen;
    std::string file;
    if (oneFile) {
        file = ExportTargetFor(fileOrFolder, chosen, format);
        if (file.empty()) {
            messages().showMessage(loadString(10516), box::Ok | box::IconError);
            return false;
        }
    }
    std::string folder = oneFile ? QFileInfo(QString::fromStdString(file)).absolutePath().toStdString()
                                 : fileOrFolder;
    // The trailing separator lets the file names below be appended directly.
    EnsureTrailingSeparator(folder);
    // Nothing inside the loop returns, so the cursor is restored on both success and failure.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string error;
    bool ok = true;
    // The loop stops at the first failure; files already written stay where they are.
    for (int row : c.rows) {
        const TrackHolder track = trackAt(core, c.folder, row);
        const std::string title = TrackTitleUtf8(track.info);
        const std::string path = oneFile ? file : folder + ExportFileNameFor(row + 1, title, format);
        if (!ExportTrackToFile(DecoderService::instance(), track, path, format, title, &error)) {
            ok = false;
            break;
        }
    }
    QApplication::restoreOverrideCursor();
    if (!ok) {
        showWithName(10502, error);
        return false;
    }
    std::string done = loadString(10741);
    const std::string where = oneFile ? file : folder;
    if (const size_t at = done.find("%1"); at != std::string::npos)
        done.replace(at, 2, std::to_string(c.rows.size()));
    if (const size_t at = done.find("%2"); at != std::string::npos) done.replace(at, 2, where);
    messages().showMessage(done, box::Ok | box::IconInformation);
    return true;
}

bool PackageSelection(PlayerControl& core, const std::string& path) {
    Chosen c = chosenTracks(core);
    if (!ensureSelection(c)) return false;
    std::vector<int> mobs;
    // Track numbers are collected in selection order, which is the order they are handed to
    // PackTracks.
    for (int row : c.rows) mobs.push_back(c.folder->numberAt(row));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string error;
    const bool ok = PackTracks(core.currentCardRoot(), *c.folder, mobs, path, &error);
    QApplication::restoreOverrideCursor();
    if (!ok) showWithName(10505, error);
    return ok;
}

std::vector<std::string> MailCommand(const std::string& attachment) {
    // Only checks that the program is present; the command names it without a path, so it is
    // looked up again when it runs.
    if (QStandardPaths::findExecutable("xdg-email").isEmpty()) return {};
    return {"xdg-email", "--attach", attachment};
}

}  // namespace pd
