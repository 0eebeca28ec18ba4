// The player controller's listening tools: speed, skip silence, clear voice, jumps, resume.
#include "audio/ListeningOptions.h"
#include "gui/player/PlayerCore.h"
#include "operations/LoudnessCache.h"
#include "operations/ResumeStore.h"
#include "storage/VoiceFolder.h"

namespace pd {

namespace {
// Turns the listening menu commands into changes of the controller's ListeningOptions and its
// resume state. ListeningCommand edits a copy of the options and passes it to SetListening, which
// clamps the speed, hands the options to the speech processor and shows the speed on the panel.
// Resume points are read and recorded in ResumeStore under a key made from the holder's folder
// path, mob and track info. A holder with no folder, or with a mob of 0 or less, gets an empty
// key, and then nothing is read or recorded.
constexpr int32_t kJumpMs = 5000;

std::string keyOf(const TrackHolder& holder) {
    if (!holder.folder || holder.mob <= 0) return {};
    return ResumeStore::KeyOf(holder.folder->folderPath(), holder.mob, holder.info);
}
}  // namespace

void PlayerCore::SetListening(const ListeningOptions& options) {
    // This is worked out before the assignment, so only a switch of clear voice from off to on
    // measures the playing or paused track at once.
    const bool clearVoiceOn = options.clearVoice && !listening_.clearVoice;
    listening_ = options;
    listening_.speedTenths = ClampSpeedTenths(options.speedTenths);
    if (clearVoiceOn && (state_ == Playing || state_ == Paused)) PrepareLoudness();
    processor_.setOptions(listening_);
    if (panel_) panel_->ShowSpeed(listening_.speedTenths);
}

bool PlayerCore::ListeningCommand(int id) {
    ListeningOptions o = listening_;
    switch (id) {
        case 10480:
        case 10481:
            // A jump while the player is stopped or paused does nothing, but the id still counts
            // as handled.
            if (state_ == Playing) engine_.Jump(id == 10480 ? -kJumpMs : kJumpMs);
            return true;
        // The speed may step out of range here; SetListening clamps it.
        case 10482: o.speedTenths += 1; break;
        case 10483: o.speedTenths -= 1; break;
        case 10484: o.speedTenths = ListeningOptions::kNormalSpeedTenths; break;
        case 10485: o.skipSilence = !o.skipSilence; break;
        case 10486: o.clearVoice = !o.clearVoice; break;
        // Resume only flips the flag; the processor and the panel are not touched.
        case 10487: resumeEnabled_ = !resumeEnabled_; return true;
        default: return false;
    }
    SetListening(o);
    return true;
}

int PlayerCore::ListeningCheck(int id) const {
    switch (id) {
        case 10485: return listening_.skipSilence ? 1 : 0;
        case 10486: return listening_.clearVoice ? 1 : 0;
        case 10487: return resumeEnabled_ ? 1 : 0;
        case 10480:
        case 10481: return state_ == Playing ? -1 : -2;  // a jump needs a playing track
        default: return -1;
    }
}

bool PlayerCore::TrackHeard(VoiceFolder* folder, int mob, const TrackInfo& info) {
    return resume_ && folder &&
           resume_->HeardToEnd(ResumeStore::KeyOf(folder->folderPath(), mob, info));
}

void PlayerCore::PrepareLoudness() {
    std::optional<double> lufs;
    if (loudness_ && holder_.folder && holder_.mob > 0) {
        if (listening_.clearVoice) {
            // LoudnessOf may decode the whole track with loudnessDecoder_, never the playback
            // decoder; with clear voice off, only a value already in the cache is looked up.
            lufs = loudness_->LoudnessOf(holder_, loudnessDecoder_);
        } else {
            lufs = loudness_->Find(
                LoudnessCache::KeyOf(holder_.folder->folderPath(), holder_.mob, holder_.info));
        }
    }
    processor_.setSpeechLoudness(lufs);
}

uint32_t PlayerCore::ResumeStartMs() {
    if (!resume_ || !resumeEnabled_) return 0;
    std::string key = keyOf(holder_);
    return key.empty() ? 0 : resume_->StartMs(key);
}

void PlayerCore::RememberStop() {
    // Stop calls this before the engine stops, so HeardMs still belongs to the holder's track.
    if (!resume_ || (state_ != Playing && state_ != Paused)) return;
    std::string key = keyOf(holder_);
    if (key.empty()) return;
    resume_->RecordStop(key, engine_.HeardMs(), holder_.info.durationMs);
    resume_->Save();
}

void PlayerCore::RememberEnded() {
    std::string key = keyOf(holder_);
    // SetTransportState calls this on Ended only when CueMode is not -1, so a rewind that runs to
    // the start does not mark the track as heard.
    if (!resume_ || key.empty()) return;
    resume_->RecordEnded(key);
    resume_->Save();
    if (list_) list_->RefreshHeardMarks();
}

}  // namespace pd
