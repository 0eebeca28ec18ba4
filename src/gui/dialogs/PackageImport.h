#pragma once

class QWidget;

namespace pd {

class PlayerControl;

// The voice package import the user starts from the main window (command 10262): playback
// stops; with the controller's import-running flag set, the package dialog opens on the
// package chosen last time (MailImporter's lastChosenFile); a chosen package is remembered
// and imported into the current folder with a progress window over parent (failures are
// reported by the import itself); the flag is cleared, the list refilled, its first row
// selected and focused, and the panel's selection display and transport buttons refreshed.
// The package dialog's folder tree reports its selection only while the flag is set.
// While another import holds the flag, nothing happens (no dialog, no stop) and 0 is
// returned. Returns 1 when every track of the package arrived, 0 when the user cancelled or
// the import failed.
// Contract: user-interface thread; runs the dialog modally.
int ChooseAndImportPackage(PlayerControl& core, QWidget* parent);

// Holds the controller's import-running flag for one import, from construction to
// destruction. refused() is true when another import held the flag already: the holder then
// leaves the flag alone and its import must not start.
// Contract: user-interface thread; the controller outlives the holder.
class ImportRun {
public:
    explicit ImportRun(PlayerControl& core);
    ~ImportRun();
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;
    bool refused() const { return !owner_; }

private:
    PlayerControl& core_;
    bool owner_;
};

}  // namespace pd
