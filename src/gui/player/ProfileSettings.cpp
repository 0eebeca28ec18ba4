/*
 * Reads and writes the program's QSettings values: the listening options in group "Listening", and
 * in group "Profile" the master volume, mute, kana mode and column widths. ApplyStartSettings
 * records the system mixer's volume and mute before putting the saved ones in force.
 * SaveEndSettings stores what the user ended with and needs the StartMixerState that
 * ApplyStartSettings returned to put the system state back. The resume and loudness file paths are
 * derived from the settings file's location, and RegisterPackageType writes a shared-mime-info
 * package and icon once per data folder.
 */
#include "gui/player/ProfileSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "audio/MasterMixer.h"
#include "base/Language.h"
#include "gui/skin/SkinResources.h"

namespace pd {
namespace {

constexpr const char* kGroup = "Profile";

// Falls back when the key is absent or its value is not a number, e.g. "abc" gives fallback while
// "7" gives 7.
int readInt(QSettings& s, const char* key, int fallback) {
    s.beginGroup(kGroup);
    QVariant v = s.value(key);
    s.endGroup();
    bool ok = false;
    int value = v.toInt(&ok);
    return v.isValid() && ok ? value : fallback;
}

void writeInt(QSettings& s, const char* key, int value) {
    s.beginGroup(kGroup);
    s.setValue(key, value);
    s.endGroup();
}

}  // namespace

ListeningOptions ListeningSetting(QSettings& settings) {
    settings.beginGroup("Listening");
    ListeningOptions o;
    // Out-of-range speeds are brought into range by ClampSpeedTenths.
    o.speedTenths = ClampSpeedTenths(settings.value("Speed", 10).toInt());
    o.skipSilence = settings.value("Skip Silence", 0).toInt() != 0;
    o.clearVoice = settings.value("Clear Voice", 0).toInt() != 0;
    settings.endGroup();
    return o;
}

bool ResumeSetting(QSettings& settings) {
    settings.beginGroup("Listening");
    bool on = settings.value("Resume", 1).toInt() != 0;
    settings.endGroup();
    return on;
}

void SaveListeningSettings(QSettings& settings, const ListeningOptions& options, bool resume) {
    settings.beginGroup("Listening");
    settings.setValue("Speed", options.speedTenths);
    settings.setValue("Skip Silence", options.skipSilence ? 1 : 0);
    settings.setValue("Clear Voice", options.clearVoice ? 1 : 0);
    settings.setValue("Resume", resume ? 1 : 0);
    settings.endGroup();
    // sync writes the values to the file now rather than later.
    settings.sync();
}

std::string ResumeFilePath(const QSettings& settings) {
    QFileInfo file(settings.fileName());
    // Creates the settings folder so the returned file can be written even before the settings
    // file exists; e.g. .../player.conf gives .../player.resume.
    QDir().mkpath(file.absolutePath());
    return (file.absolutePath() + "/" + file.completeBaseName() + ".resume").toStdString();
}

std::string LoudnessFilePath(const QSettings& settings) {
    QFileInfo file(settings.fileName());
    QDir().mkpath(file.absolutePath());
    return (file.absolutePath() + "/" + file.completeBaseName() + ".loudness").toStdString();
}

StartMixerState ApplyStartSettings(MasterMixer& mixer, QSettings& settings) {
    StartMixerState start;
    uint32_t percent = 0;
    bool readable = mixer.GetVolumePercent(percent);
    // -1 marks an unreadable start volume, which SaveEndSettings then leaves alone.
    start.startVolume = readable ? static_cast<int>(percent) : -1;
    int level = readInt(settings, "Master Volume", -1);
    if (level == -1) level = readable ? MasterMixer::LevelForPercent(percent) : 6;
    mixer.SetVolumePercent(MasterMixer::PercentForLevel(level));
    bool muted = false;
    start.startMute = mixer.GetMute(muted) && muted ? 1 : 0;
    if (start.startMute == 0) mixer.SetMute(readInt(settings, "Master Mute", 0) != 0);
    RegisterPackageType();
    return start;
}

void SaveEndSettings(MasterMixer& mixer, QSettings& settings, const StartMixerState& start) {
    uint32_t percent = 0;
    if (mixer.GetVolumePercent(percent))
        writeInt(settings, "Master Volume", MasterMixer::LevelForPercent(percent));
    if (start.startVolume != -1) mixer.SetVolumePercent(static_cast<uint32_t>(start.startVolume));
    bool muted = false;
    writeInt(settings, "Master Mute", mixer.GetMute(muted) && muted ? 1 : 0);
    // The mute written is the one in force before the start mute is restored, so this order
    // matters.
    mixer.SetMute(start.startMute != 0);
    writeInt(settings, "Kana Mode", kanaMode());
    settings.sync();
}

QString ColumnWidthsSetting(QSettings& settings) {
    settings.beginGroup(kGroup);
    QVariant value = settings.value("COL_WIDTH1");
    settings.endGroup();
    // An unquoted 40,120,60 in the file reads as a list of its parts, a quoted one as one
    // text; both are the same widths. Anything else (a rectangle, a size, binary data) is no
    // width text and leaves the list to its default widths.
    switch (value.typeId()) {
        case QMetaType::QString: return value.toString();
        case QMetaType::QStringList: return value.toStringList().join(',');
        default: return QString();
    }
}

int KanaModeSetting(QSettings& settings) {
    return readInt(settings, "Kana Mode", 0);
}

bool RegisterPackageType(const QString& dataHome) {
    QString home = dataHome;
    if (home.isEmpty()) {
        home = qEnvironmentVariable("XDG_DATA_HOME");
        if (home.isEmpty()) home = QDir::homePath() + "/.local/share";
    }
    QString packagePath = home + "/mime/packages/pocketdeck-qkx.xml";
    // An existing package file stops the whole registration, icon included.
    if (QFile::exists(packagePath)) return false;
    if (!QDir().mkpath(home + "/mime/packages")) return false;
    QFile package(packagePath);
    if (!package.open(QIODevice::WriteOnly)) return false;
    package.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-pocketdeck-qkx\">\n"
        "    <comment>Tavelle Pocketdeck voice package</comment>\n"
        "    <icon name=\"application-x-pocketdeck-qkx\"/>\n"
        "    <glob pattern=\"*.qkx\"/>\n"
        "    <glob pattern=\"*.QKX\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n");
    package.close();
    QString iconDir = home + "/icons/hicolor/32x32/mimetypes";
    QPixmap icon = SkinIcon(3284);
    // Falls back to a skin bitmap when the skin has no such icon; with neither, the MIME package
    // is still written and true returned.
    if (icon.isNull()) icon = SkinBitmap("IDB_S_C_PLAY_01");
    if (!icon.isNull() && QDir().mkpath(iconDir))
        icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .save(iconDir + "/application-x-pocketdeck-qkx.png", "PNG");
    return true;
}

}  // namespace pd
