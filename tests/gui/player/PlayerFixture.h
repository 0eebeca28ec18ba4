#pragma once
// A player controller over fakes (sound output, mixer, decoder) with a store of tracks in a
// temporary folder, inside a real main window. Shared by the controller, control and window
// tests.
#include <QApplication>
#include <QSettings>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/MasterMixer.h"
#include "audio/StreamPlayerFakes.h"
#include "base/Language.h"
#include "base/Ports.h"
#include "gui/UiSupport.h"
#include "gui/player/MainDialog.h"
#include "gui/player/PlayerCore.h"
#include "platform/mixer/FakeMixer.h"
#include "platform/sound/FakeSoundOutput.h"
#include "storage/StoreTransaction.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd::test {

// A mixer that can run a probe when the mute is switched (as during a stop from pause).
class ProbeMixer : public FakeMixer {
public:
    bool setMute(bool value) override {
        bool ok = FakeMixer::setMute(value);
        if (onMute) onMute(value);
        return ok;
    }
    std::function<void(bool)> onMute;
};

struct TrackSpec {
    std::string title;
    uint32_t durationMs = 2000;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

// Writes tracks MOB 1..n into the first voice folder of root, in that play order, with G.726
// voice object files of the tracks' lengths unless records alone are asked for.
inline void WriteTracks(const std::string& root, const std::vector<TrackSpec>& tracks,
                        bool voiceFiles = true) {
    ensureVoiceLayout(root);
    VoiceCard card;
    card.scan(root);
    VoiceFolder* folder = card.folderAt(0);
    StoreTransaction door(root, {folder}, StoreTransaction::Stale::Reload);
    for (size_t i = 0; i < tracks.size(); ++i) {
        TrackInfo info;
        info.codec = CodecType::G726;
        info.mode = RecordingMode::SP;
        info.durationMs = tracks[i].durationMs;
        info.title1 = info.title2 = tracks[i].title;
        info.year = tracks[i].year;
        info.month = tracks[i].month;
        info.day = tracks[i].day;
        info.hour = tracks[i].hour;
        info.minute = tracks[i].minute;
        int frames = std::max<int>(1, static_cast<int>(tracks[i].durationMs / 100));
        info.dataBytes = frames * 404;
        if (voiceFiles)
            writeFileBytes(voiceFilePath(folder->folderPath(), static_cast<int>(i) + 1),
                           fixtureG726File(frames, false));
        folder->addTrack(static_cast<int>(i) + 1, info, TrackKind::Single);
    }
}

class PlayerFixture {
public:
    static constexpr uint32_t kRate = 8000;

    // The decoder serves pcmSeconds of PCM for every track.
    explicit PlayerFixture(std::vector<TrackSpec> tracks, const QString& layout = {},
                           QStringList arguments = {}, uint32_t pcmSeconds = 2,
                           MainDialog::MixerStart mixerStart = MainDialog::MixerStart::Now)
        : decoder_(std::vector<uint8_t>(kRate * 2 * pcmSeconds, 0x10), kRate),
          master_(mixer_) {
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        setMessagePort(&messages_);
        setLanguageCode(1);
        setKanaMode(1);
        for (auto& t : tracks)
            if (t.title.empty()) t.title = "Track";
        WriteTracks(dir_.path() + "store/", tracks);
        settings_ = std::make_unique<QSettings>(QString::fromStdString(dir_ / "settings.ini"),
                                                QSettings::IniFormat);
        core_ = std::make_unique<PlayerCore>(decoder_, output_, master_);
        core_->setStoreRoot(dir_.path() + "store/");
        // The engine's wait for its worker moves the fake clock, as a real device would.
        core_->engine().setWaitHook([this] { pump(); });
        window_ = std::make_unique<MainDialog>(*core_, master_, *settings_, arguments, layout,
                                               mixerStart);
    }
    ~PlayerFixture() {
        window_.reset();
        core_.reset();
        setMessagePort(nullptr);
    }

    PlayerCore& core() { return *core_; }
    MainDialog& window() { return *window_; }
    // Closes the window for good (its end settings are saved).
    void destroyWindow() { window_.reset(); }
    TrackListCtrl& list() { return *core_->list(); }
    FakePcmDecoder& decoder() { return decoder_; }
    FakeSoundOutput& output() { return output_; }
    ProbeMixer& mixer() { return mixer_; }
    MasterMixer& master() { return master_; }
    QSettings& settings() { return *settings_; }
    const TempDir& dir() const { return dir_; }
    RecordingMessagePort& messages() { return messages_; }

    // Lets the fake device play one half when the worker waits for it, and delivers what the
    // worker posted.
    void pump() {
        if (output_.idleWaiter() && output_.hasBuffer()) output_.advance(output_.bufferBytes() / 2);
        QCoreApplication::processEvents();
        QTest::qWait(1);
    }
    // Plays until the current play ends by itself and its end has been handled.
    bool playToEnd() {
        unsigned play = core_->playCount();
        for (int i = 0; i < 2000; ++i) {
            pump();
            if (core_->playCount() != play || core_->state() == PlayerCore::Stopped) {
                QCoreApplication::processEvents();
                return true;
            }
        }
        return false;
    }
    // Selects rows as a click in the list does (the panel then shows the selection).
    void select(std::initializer_list<int> rows) {
        list().deselectAllRows();
        for (int r : rows) list().setRowSelected(r, true);
        core_->RefreshSelectionInfo(true);
    }

private:
    ScopedModule module_;
    RecordingMessagePort messages_;
    TempDir dir_;
    FakePcmDecoder decoder_;
    FakeSoundOutput output_;
    ProbeMixer mixer_;
    MasterMixer master_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<PlayerCore> core_;
    std::unique_ptr<MainDialog> window_;
};

}  // namespace pd::test
