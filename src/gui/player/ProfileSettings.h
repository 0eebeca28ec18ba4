#pragma once
// The settings of section "Profile" (QSettings("Velmarico", <program name>)) that the main
// window applies when it starts and saves when it ends, and the .QKX file type.
// Contract: user-interface thread.
#include <QString>
#include <string>

#include "audio/ListeningOptions.h"

class QSettings;

namespace pd {

class MasterMixer;

// The system's volume and mute as found at the start, put back at the end.
struct StartMixerState {
    int startVolume = -1;  // percent; -1 when it could not be read
    int startMute = 0;
};

// "Master Volume" (level 0..11; absent: the mixer's own level, or 6 when unreadable) becomes
// the mixer volume; "Master Mute" is applied only when the system is not muted already.
StartMixerState ApplyStartSettings(MasterMixer& mixer, QSettings& settings);
// Saves the level and mute the user ended with and "Kana Mode", then puts the system's start
// volume and mute back.
void SaveEndSettings(MasterMixer& mixer, QSettings& settings, const StartMixerState& start);

// The "COL_WIDTH1" text (read only): a text as it stands, a list of texts (what an unquoted
// "a,b,c" reads as) joined by ","; empty when absent or of any other kind.
QString ColumnWidthsSetting(QSettings& settings);
// "Kana Mode" (default 0).
int KanaModeSetting(QSettings& settings);

// Group "Listening": "Speed" (tenths, 5..30, default 10), "Skip Silence", "Clear Voice" (0/1,
// default 0) and "Resume" (0/1, default 1).
ListeningOptions ListeningSetting(QSettings& settings);
bool ResumeSetting(QSettings& settings);
void SaveListeningSettings(QSettings& settings, const ListeningOptions& options, bool resume);
// The resume file beside the settings file: "<settings base name>.resume".
std::string ResumeFilePath(const QSettings& settings);
// The speech loudness file beside it: "<settings base name>.loudness".
std::string LoudnessFilePath(const QSettings& settings);

// Registers the .QKX package type (shared-mime-info package and icon below dataHome, which
// defaults to $XDG_DATA_HOME or ~/.local/share) unless its MIME package file exists. Silent on
// failure; returns true when it wrote the files.
bool RegisterPackageType(const QString& dataHome = {});

}  // namespace pd
